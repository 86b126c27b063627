// The baseline of kad_bench_first_window: a bare Qt window of a given size and title, shown as
// soon as the application exists.
#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int width = 0, height = 0;
  if (argc != 3 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: kad_bench_bare_window WIDTHxHEIGHT TITLE\n");
    return 2;
  }
  QWidget window;
  window.resize(width, height);
  window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
  window.show();
  return QApplication::exec();
}
