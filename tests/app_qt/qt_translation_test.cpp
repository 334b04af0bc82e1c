// Qt's own Chinese translation: the program's boxes show 确定/取消 and 是/否 when Debian's
// qt6-translations-l10n is installed, and stay in English, working, when the file is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

#include "app/qt_translation.h"
#include "platform/qt_window_runtime.h"
#include "support/temp_tree.h"

namespace lanjing::testing {
namespace {

// Shows a box through the runtime, notes its buttons' texts in order and presses the first one.
std::vector<std::string> buttonTexts(int kind) {
    std::vector<std::string> texts;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        presser.stop();
        for (QMessageBox::StandardButton button : {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No})
            if (QAbstractButton* shown = box->button(button)) texts.push_back(shown->text().toStdString());
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    presser.start(10);
    QtWindowRuntime runtime;
    runtime.messageBox("确认？", kind);
    return texts;
}

TEST(QtTranslation, TheBoxesButtonsReadChineseWhenTheTranslationIsInstalled) {
    std::unique_ptr<QTranslator> translator(installQtTranslation());
    ASSERT_NE(translator, nullptr) << "qtbase_zh_CN.qm is missing (package qt6-translations-l10n)";
    EXPECT_EQ(buttonTexts(kBoxOkCancel), (std::vector<std::string>{"确定", "取消"}));
    EXPECT_EQ(buttonTexts(kBoxYesNo), (std::vector<std::string>{"是(&Y)", "否(&N)"}));
    EXPECT_EQ(buttonTexts(kBoxOk), (std::vector<std::string>{"确定"}));
}

TEST(QtTranslation, WithoutTheFileTheButtonsStayInEnglish) {
    TempTree empty;
    EXPECT_EQ(installQtTranslation(QString::fromStdString(empty.root())), nullptr);
    EXPECT_EQ(buttonTexts(kBoxOkCancel), (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(buttonTexts(kBoxYesNo), (std::vector<std::string>{"&Yes", "&No"}));
}

}  // namespace
}  // namespace lanjing::testing
