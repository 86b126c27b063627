/*
 * Checks how Dialogs treats a box asked with an empty or all-whitespace text. A recording subclass
 * overrides the protected showMessageBox to keep each box and answer it, so a test can see which
 * text reached the box and what went to standard error. With no owner set, the box shows
 * kMissingTextFallback and a programming-error line goes to standard error. setMissingText hands
 * the title to a callback whose returned text is shown instead, unless that text is blank too. A
 * box with a real text is passed on unchanged.
 */
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kad::ui {
namespace {

// Keeps what each box would have shown, and answers Yes to questions.
class RecordingDialogs final : public Dialogs {
 public:
  struct Shown {
    std::string title;
    std::string text;
    Buttons buttons;
  };
  std::vector<Shown> shown;

  std::optional<std::string> openFile(const FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> selectFolder(const std::string&) override { return std::nullopt; }

 protected:
  // Every box ends up here, so shown holds the text as the base class passed it on after its
  // blank-text handling; YesNo is answered Yes so that a question never stops a test.
  Answer showMessageBox(const std::string& title, const std::string& text, Buttons buttons, Icon) override {
    shown.push_back({title, text, buttons});
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
  }
};

struct BoxCase {
  const char* text;
  Buttons buttons;
};
// An empty text, a single space, and a mix of newline, tab and carriage return all count as no
// text, tried with both button sets.
const BoxCase kBlankBoxes[] = {{"", Buttons::Ok}, {" ", Buttons::Ok}, {"\n\t \r\n", Buttons::YesNo}, {"", Buttons::YesNo}};

TEST(DialogsMissingText, ABlankBoxShowsItsTitleWithTheFallbackAndIsReportedOnStandardError) {
  for (const BoxCase& c : kBlankBoxes) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    RecordingDialogs dialogs;
    // Capture starts anew for each box, so each report is checked against the one call that made
    // it.
    testing::internal::CaptureStderr();
    const Answer answer = dialogs.messageBox("Warning", c.text, c.buttons, Icon::Warning);
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Warning");
    EXPECT_EQ(dialogs.shown[0].text, Dialogs::kMissingTextFallback);
    EXPECT_EQ(dialogs.shown[0].buttons, c.buttons);
    EXPECT_EQ(answer, c.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok) << "the box is still answered";
    EXPECT_NE(report.find("programming error: the message box \"Warning\" was asked without a text"),
              std::string::npos)
        << report;
  }
}

TEST(DialogsMissingText, TheOwnerOfTheTextsReportsItAndGivesTheTextShown) {
  struct Case {
    const char* given;
    std::string shown;
  };
  // The first case gives a real text from the owner; the second gives an empty one, which must
  // fall back like a blank box.
  for (const Case& c : {Case{"Esta mensagem não tem texto.", "Esta mensagem não tem texto."},
                        Case{"", Dialogs::kMissingTextFallback}}) {
    SCOPED_TRACE(c.given);
    RecordingDialogs dialogs;
    std::vector<std::string> reported;
    dialogs.setMissingText([&](const std::string& title) {
      reported.push_back(title);
      return std::string(c.given);
    });
    testing::internal::CaptureStderr();
    dialogs.showOk("Aviso", "", Icon::Warning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the owner's report replaces the standard one";
    EXPECT_EQ(reported, std::vector<std::string>{"Aviso"});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, c.shown) << "a blank text from the owner is no text either";
  }
}

TEST(DialogsMissingText, ABoxWithATextIsShownAsAsked) {
  RecordingDialogs dialogs;
  int reports = 0;
  dialogs.setMissingText([&](const std::string&) {
    ++reports;
    return std::string("unused");
  });
  // The leading space stays: a text with visible characters is passed on as given, and the owner's
  // callback is never asked.
  EXPECT_EQ(dialogs.messageBox("Confirm", " Write the pages?", Buttons::YesNo, Icon::Question), Answer::Yes);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, " Write the pages?");
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace kad::ui
