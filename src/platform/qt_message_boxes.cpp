// The window runtime's message boxes: modal on the UI thread; from a worker, shown by the UI
// thread while only the worker waits for the answer.
#include "platform/qt_window_runtime.h"

#include <QMessageBox>

#include "platform/qt_control_lookup.h"

namespace lanjing {

using qt::text;

namespace {

QString displayText(const std::string& message) {
    QString shown = text(message);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QMessageBox* makeBox(const std::string& message, int kind, const std::string& title) {
    auto* box = new QMessageBox();
    box->setWindowTitle(text(title.empty() ? std::string(kDefaultBoxTitle) : title));
    box->setTextFormat(Qt::PlainText);
    box->setText(displayText(message));
    switch (kind & 0x0F) {
    case kBoxOkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case kBoxYesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    default:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    if (kind & kBoxDefaultSecond) {
        if ((kind & 0x0F) == kBoxOkCancel) box->setDefaultButton(QMessageBox::Cancel);
        if ((kind & 0x0F) == kBoxYesNo) box->setDefaultButton(QMessageBox::No);
    }
    switch (kind & 0xF0) {
    case 16: box->setIcon(QMessageBox::Critical); break;
    case 32: box->setIcon(QMessageBox::Question); break;
    case 48: box->setIcon(QMessageBox::Warning); break;
    case kBoxInformation: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    return box;
}

int answerOf(QMessageBox* box) {
    const QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
    return pressed == QMessageBox::Ok || pressed == QMessageBox::Yes ? kBoxAnswerOk : kBoxAnswerCancel;
}

}  // namespace

int QtWindowRuntime::messageBox(const std::string& message, int kind, const std::string& title) {
    if (onUiThread()) return showBox(message, kind, title);
    return askFromWorker(message, kind, title);
}

// On the UI thread the box is modal and the caller's event handling waits for the answer.
int QtWindowRuntime::showBox(const std::string& message, int kind, const std::string& title) {
    std::unique_ptr<QMessageBox> box(makeBox(message, kind, title));
    box->exec();
    return answerOf(box.get());
}

// From another thread the UI thread only shows the box and goes on with its events; the answer
// is handed back when the user gives it.
int QtWindowRuntime::askFromWorker(const std::string& message, int kind, const std::string& title) {
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return kBoxAnswerCancel;
    }
    QMetaObject::invokeMethod(
        &context_,
        [this, call, message, kind, title] {
            {
                std::lock_guard lock(mutex_);
                if (call->state == Call::Cancelled) return;
                call->state = Call::Running;
            }
            QMessageBox* box = makeBox(message, kind, title);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);  // it holds the worker, not the windows
            QObject::connect(box, &QMessageBox::finished, &context_, [this, call, box] {
                {
                    std::lock_guard lock(mutex_);
                    if (call->state != Call::Running) return;
                    call->answer = answerOf(box);
                    call->state = Call::Done;
                }
                changed_.notify_all();
            });
            std::erase_if(workerBoxes_, [](const QPointer<QMessageBox>& open) { return open.isNull(); });
            workerBoxes_.emplace_back(box);
            box->show();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return call->state == Call::Done || shutDown_; });
    if (call->state == Call::Done) return call->answer;
    call->state = Call::Cancelled;
    return kBoxAnswerCancel;
}

}  // namespace lanjing
