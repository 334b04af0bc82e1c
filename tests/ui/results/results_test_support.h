// Helpers of the results window tests: a shell that records what it was asked and can refuse
// to trash chosen files, an answerer for the window's message boxes, and waiting with events.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt_shell.h"

namespace lanjing::testing {

// Handles events until done() holds or a generous deadline passes; returns done().
inline bool waitUntil(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The real shell for opening and trashing, recording every request; reveal is only recorded
// unless realReveal is set (without a bus it then opens the folder with xdg-open), and the paths
// in refuse are reported as not moved without being touched.
class RecordingShell : public Shell {
public:
    std::vector<std::string> opened, revealed;
    std::vector<std::vector<std::string>> trashCalls;
    std::set<std::string> refuse;
    bool realReveal = false;
    ShellFailure lastFailure;  // the failure handler of the last open or reveal

    void openWithDefaultProgram(const std::string& path, ShellFailure failed) override {
        opened.push_back(path);
        lastFailure = failed;
        real_.openWithDefaultProgram(path, std::move(failed));
    }
    void revealInFolder(const std::string& path, ShellFailure failed) override {
        revealed.push_back(path);
        lastFailure = failed;
        if (realReveal) real_.revealInFolder(path, std::move(failed));
    }
    std::vector<std::string> moveToTrash(const std::vector<std::string>& paths) override {
        trashCalls.push_back(paths);
        std::vector<std::string> allowed, failed;
        for (const std::string& path : paths) (refuse.count(path) ? failed : allowed).push_back(path);
        for (std::string& path : real_.moveToTrash(allowed)) failed.push_back(std::move(path));
        return failed;
    }

private:
    QtShell real_{QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/lanjing-no-bus"),
                                                QStringLiteral("lanjing-no-bus"))};
};

inline bool acceptsRole(QMessageBox::ButtonRole role) {
    return role == QMessageBox::YesRole || role == QMessageBox::AcceptRole;
}

// Answers the message boxes that the window shows, in order (true: Yes or OK), and keeps their
// texts and whether their default button was Yes or OK. With pressEnter set, every box is
// answered by the Enter key instead, whatever its default button is.
class BoxAnswerer {
public:
    std::vector<std::string> texts;
    std::vector<bool> defaultAccepts;
    bool pressEnter = false;

    explicit BoxAnswerer(std::deque<bool> answers) : answers_(std::move(answers)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts.push_back(box->text().toStdString());
            defaultAccepts.push_back(box->defaultButton() && acceptsRole(box->buttonRole(box->defaultButton())));
            if (pressEnter) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            const bool yes = answers_.empty() ? true : answers_.front();
            if (!answers_.empty()) answers_.pop_front();
            for (QAbstractButton* button : box->buttons()) {
                if (acceptsRole(box->buttonRole(button)) == yes) {
                    button->click();
                    return;
                }
            }
        });
        timer_.start();
    }

private:
    std::deque<bool> answers_;
    QTimer timer_;
};

}  // namespace lanjing::testing
