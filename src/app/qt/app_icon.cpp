/*
 * Gives the window its icon: the named file when it exists and Qt reads at least one size from it,
 * otherwise a tile painted here with the brand's first letter at 16, 32, 48 and 64 pixels.
 */
#include "app_icon.h"

#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace kad::qt {
namespace {

// A dark blue tile with the brand's initial, at the sizes window managers ask for.
QIcon drawnIcon(const std::string& brandName) {
  // An empty brand name falls back to the letter K; otherwise its first character is upper-cased.
  const QString initial = brandName.empty() ? QStringLiteral("K") : QString::fromStdString(brandName).left(1).toUpper();
  QIcon icon;
  for (const int size : {16, 32, 48, 64}) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1F, 0x3A, 0x7A));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    QFont font;
    font.setBold(true);
    font.setPixelSize(size * 3 / 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, initial);
    painter.end();
    icon.addPixmap(picture);
  }
  return icon;
}

}  // namespace

QIcon applicationIcon(const std::string& iconFile, const std::string& brandName) {
  const QString path = QString::fromStdString(iconFile);
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    QIcon fromFile(path);
    // A file Qt cannot decode still yields an icon, but one with no sizes, so it falls through to
    // the drawn tile.
    if (!fromFile.availableSizes().isEmpty()) return fromFile;
  }
  return drawnIcon(brandName);
}

}  // namespace kad::qt
