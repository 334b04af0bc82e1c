// The window runtime on Qt Widgets: control lookup by object name, the hand-over of calls from
// other threads to the UI thread, message boxes and sound.
#include "platform/qt_window_runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QBuffer>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWaveDecoder>

#include <algorithm>
#include <set>

#include "platform/qt_table_rows.h"

namespace lanjing {

// One call handed to the UI thread. The caller waits until it is Done; a shutdown releases a
// caller whose call has not started yet, and the call is then Cancelled and never runs.
struct QtWindowRuntime::Call {
    enum State { Pending, Running, Done, Cancelled };
    State state = Pending;
    int answer = kBoxAnswerCancel;
};

namespace {

QString text(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string bytesOf(const QString& value) { return value.toUtf8().toStdString(); }

QByteArray byteArray(const std::string& bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The exact bytes kept with an item, or the UTF-8 of its shown text when none were kept.
template <typename Item>
std::string itemBytes(const Item* item) {
    if (!item) return std::string();
    const QVariant kept = item->data(Qt::UserRole);
    if (kept.typeId() == QMetaType::QByteArray) return kept.toByteArray().toStdString();
    return bytesOf(item->text());
}

// Visible windows are searched first, so that a window being closed does not shadow a new one
// of the same name.
QObject* findControl(const std::string& name) {
    const QString key = text(name);
    QWidgetList windows = QApplication::topLevelWidgets();
    std::stable_partition(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
    for (QWidget* window : windows)
        if (window->objectName() == key) return window;
    for (QWidget* window : windows)
        if (QObject* found = window->findChild<QObject*>(key)) return found;
    return nullptr;
}

template <typename T>
T* find(const std::string& name) {
    return qobject_cast<T*>(findControl(name));
}

Qt::Alignment horizontalAlignment(int alignment) {
    switch (alignment) {
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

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

bool isReadableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// A file URL built from the exact bytes of the path (percent-encoded), so that any name works.
QUrl fileUrl(const std::string& path) {
    return QUrl::fromEncoded("file://" + byteArray(path).toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace

QtWindowRuntime::QtWindowRuntime() {
    // Debian's FFmpeg media backend crashes when there is no audio device; GStreamer is safe.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

QtWindowRuntime::~QtWindowRuntime() {
    shutdown();
    for (const QPointer<QMessageBox>& box : workerBoxes_) delete box.data();
    if (waveSink_) waveSink_->stop();
    delete waveSink_.data();
    waveDecoder_.reset();
    waveBuffer_.reset();
    delete musicPlayer_.data();
}

bool QtWindowRuntime::onUiThread() const { return QThread::currentThread() == context_.thread(); }

bool QtWindowRuntime::isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

bool QtWindowRuntime::runOnUi(const std::function<void()>& work) {
    if (onUiThread()) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return false;
    }
    QMetaObject::invokeMethod(
        &context_,
        [this, call, &work] {
            {
                std::lock_guard lock(mutex_);
                if (call->state == Call::Cancelled) return;  // the caller has gone; work is stale
                call->state = Call::Running;
            }
            work();
            {
                std::lock_guard lock(mutex_);
                call->state = Call::Done;
            }
            changed_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return call->state == Call::Done || (shutDown_ && call->state == Call::Pending); });
    if (call->state == Call::Done) return true;
    call->state = Call::Cancelled;
    return false;
}

template <typename Result, typename Work>
Result QtWindowRuntime::onUi(Result neutral, Work work) {
    if (onUiThread()) return work();
    Result result = neutral;
    if (!runOnUi([&] { result = work(); })) return neutral;
    return result;
}

void QtWindowRuntime::setFeedbackHandler(const std::string& label, std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    feedbackHandlers_[label] = std::move(handler);
}

// Properties.

void QtWindowRuntime::setCaption(const std::string& control, const std::string& caption) {
    runOnUi([&] {
        QObject* found = findControl(control);
        if (auto* label = qobject_cast<QLabel*>(found)) {
            // A caption is plain text: a path holding "<" must not turn into markup.
            if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
            label->setText(text(caption));
        } else if (auto* button = qobject_cast<QAbstractButton*>(found)) {
            button->setText(text(caption));
        } else if (auto* widget = qobject_cast<QWidget*>(found); widget && widget->isWindow()) {
            widget->setWindowTitle(text(caption));
        }
    });
}

std::string QtWindowRuntime::caption(const std::string& control) {
    return onUi(std::string(), [&] {
        QObject* found = findControl(control);
        if (auto* label = qobject_cast<QLabel*>(found)) return bytesOf(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(found)) return bytesOf(button->text());
        if (auto* widget = qobject_cast<QWidget*>(found); widget && widget->isWindow())
            return bytesOf(widget->windowTitle());
        return std::string();
    });
}

void QtWindowRuntime::setDisabled(const std::string& control, bool disabled) {
    runOnUi([&] {
        if (auto* widget = find<QWidget>(control)) widget->setEnabled(!disabled);
    });
}

bool QtWindowRuntime::isDisabled(const std::string& control) {
    return onUi(false, [&] {
        auto* widget = find<QWidget>(control);
        return widget && !widget->isEnabled();
    });
}

void QtWindowRuntime::setAlignment(const std::string& labelName, int alignment) {
    runOnUi([&] {
        if (auto* label = find<QLabel>(labelName))
            label->setAlignment((label->alignment() & Qt::AlignVertical_Mask) | horizontalAlignment(alignment));
    });
}

int QtWindowRuntime::alignment(const std::string& labelName) {
    return onUi(0, [&] {
        auto* label = find<QLabel>(labelName);
        if (!label) return 0;
        const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
        if (horizontal & Qt::AlignHCenter) return 1;
        if (horizontal & Qt::AlignRight) return 2;
        return 0;
    });
}

void QtWindowRuntime::setTimerPeriod(const std::string& timerName, int milliseconds) {
    runOnUi([&] {
        auto* timer = find<QTimer>(timerName);
        if (!timer) return;
        if (milliseconds <= 0) {
            timer->stop();
        } else {
            timer->start(milliseconds);
        }
    });
}

int QtWindowRuntime::timerPeriod(const std::string& timerName) {
    return onUi(0, [&] {
        auto* timer = find<QTimer>(timerName);
        return timer && timer->isActive() ? timer->interval() : 0;
    });
}

Rect QtWindowRuntime::geometry(const std::string& control) {
    return onUi(Rect{}, [&] {
        auto* widget = find<QWidget>(control);
        if (!widget) return Rect{};
        const QRect outer = widget->isWindow() ? widget->frameGeometry() : widget->geometry();
        return Rect{outer.x(), outer.y(), outer.width(), outer.height()};
    });
}

void QtWindowRuntime::setGeometry(const std::string& control, const Rect& rect) {
    runOnUi([&] {
        auto* widget = find<QWidget>(control);
        if (!widget) return;
        const int width = std::max(0, rect.width);
        const int height = std::max(0, rect.height);
        if (widget->isWindow()) {
            // The rectangle is the outer one: take the frame off for the client size.
            const QSize frame = widget->frameGeometry().size() - widget->size();
            widget->move(rect.left, rect.top);
            widget->resize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
        } else {
            widget->setGeometry(rect.left, rect.top, width, height);
        }
    });
}

int QtWindowRuntime::clientWidth(const std::string& window) {
    return onUi(0, [&] {
        auto* widget = find<QWidget>(window);
        return widget ? widget->width() : 0;
    });
}

int QtWindowRuntime::clientHeight(const std::string& window) {
    return onUi(0, [&] {
        auto* widget = find<QWidget>(window);
        return widget ? widget->height() : 0;
    });
}

// Combo box.

int QtWindowRuntime::comboSelection(const std::string& combo) {
    return onUi(-1, [&] {
        auto* box = find<QComboBox>(combo);
        return box ? box->currentIndex() : -1;
    });
}

void QtWindowRuntime::setComboSelection(const std::string& combo, int index) {
    runOnUi([&] {
        if (auto* box = find<QComboBox>(combo)) box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    });
}

std::int64_t QtWindowRuntime::comboItemValue(const std::string& combo, int index) {
    return onUi(std::int64_t{-1}, [&]() -> std::int64_t {
        auto* box = find<QComboBox>(combo);
        if (!box || index < 0 || index >= box->count()) return -1;
        bool ok = false;
        const qint64 value = box->itemData(index, Qt::UserRole).toLongLong(&ok);
        return ok ? value : -1;
    });
}

// Check list: a QListWidget of checkable items, each keeping its text's exact bytes.

int QtWindowRuntime::checkListCount(const std::string& list) {
    return onUi(0, [&] {
        auto* widget = find<QListWidget>(list);
        return widget ? widget->count() : 0;
    });
}

std::string QtWindowRuntime::checkListText(const std::string& list, int item) {
    return onUi(std::string(), [&] {
        auto* widget = find<QListWidget>(list);
        return widget ? itemBytes(widget->item(item)) : std::string();
    });
}

void QtWindowRuntime::checkListAppend(const std::string& list, const std::string& itemText) {
    runOnUi([&] {
        auto* widget = find<QListWidget>(list);
        if (!widget) return;
        auto* item = new QListWidgetItem(text(itemText));
        item->setData(Qt::UserRole, byteArray(itemText));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        widget->addItem(item);
    });
}

bool QtWindowRuntime::isChecked(const std::string& list, int item) {
    return onUi(false, [&] {
        auto* widget = find<QListWidget>(list);
        const QListWidgetItem* entry = widget ? widget->item(item) : nullptr;
        return entry && entry->checkState() == Qt::Checked;
    });
}

void QtWindowRuntime::setChecked(const std::string& list, int item, bool checked) {
    runOnUi([&] {
        auto* widget = find<QListWidget>(list);
        QListWidgetItem* entry = widget ? widget->item(item) : nullptr;
        if (!entry) return;
        // Only the user's ticks raise the list's change event; the program's own do not.
        const QSignalBlocker quiet(widget);
        entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    });
}

// List view: a QTableWidget whose cells keep their exact bytes and show them as UTF-8.

int QtWindowRuntime::rowCount(const std::string& view) {
    return onUi(0, [&] {
        auto* table = find<QTableWidget>(view);
        return table ? table->rowCount() : 0;
    });
}

std::string QtWindowRuntime::cellText(const std::string& view, int row, int column) {
    return onUi(std::string(), [&] {
        auto* table = find<QTableWidget>(view);
        return table ? itemBytes(table->item(row, column)) : std::string();
    });
}

void QtWindowRuntime::setCellText(const std::string& view, int row, int column, const std::string& cell) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        if (!table || row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount()) return;
        QTableWidgetItem* item = table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem();
            table->setItem(row, column, item);
        }
        item->setData(Qt::UserRole, byteArray(cell));
        item->setText(text(cell));
    });
}

void QtWindowRuntime::appendRows(const std::string& view, const std::vector<Row>& rows) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        if (!table || rows.empty()) return;
        const int first = table->rowCount();
        const int columns = table->columnCount();
        const bool updates = table->updatesEnabled();
        table->setUpdatesEnabled(false);
        table->setRowCount(first + static_cast<int>(rows.size()));
        {
            // The new rows are empty and unseen so far: one change notice for the batch instead
            // of one per cell keeps large batches fast.
            const QSignalBlocker quiet(table->model());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const int count = std::min(columns, static_cast<int>(rows[r].size()));
                for (int c = 0; c < count; ++c) {
                    auto* item = new QTableWidgetItem(text(rows[r][c]));
                    item->setData(Qt::UserRole, byteArray(rows[r][c]));
                    table->setItem(first + static_cast<int>(r), c, item);
                }
            }
        }
        QAbstractItemModel* model = table->model();
        emit model->dataChanged(model->index(first, 0), model->index(table->rowCount() - 1, columns - 1));
        table->setUpdatesEnabled(updates);
    });
}

void QtWindowRuntime::deleteRow(const std::string& view, int row) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        if (table && row >= 0 && row < table->rowCount()) table->removeRow(row);
    });
}

void QtWindowRuntime::deleteRows(const std::string& view, const std::vector<int>& rows) {
    runOnUi([&] {
        if (auto* table = find<QTableWidget>(view)) removeTableRows(*table, rows);
    });
}

std::vector<int> QtWindowRuntime::selectedRows(const std::string& view) {
    return onUi(std::vector<int>(), [&] {
        std::set<int> rows;
        auto* table = find<QTableWidget>(view);
        if (table && table->selectionModel()) {
            for (const QItemSelectionRange& range : table->selectionModel()->selection())
                for (int row = range.top(); row <= range.bottom(); ++row) rows.insert(row);
        }
        return std::vector<int>(rows.begin(), rows.end());
    });
}

int QtWindowRuntime::currentRow(const std::string& view) {
    const std::vector<int> rows = selectedRows(view);
    return rows.empty() ? -1 : rows.front();
}

int QtWindowRuntime::columnWidth(const std::string& view, int column) {
    return onUi(0, [&] {
        auto* table = find<QTableWidget>(view);
        if (!table || column < 0 || column >= table->columnCount() || table->isColumnHidden(column)) return 0;
        return table->columnWidth(column);
    });
}

void QtWindowRuntime::setColumnWidth(const std::string& view, int column, int width) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        if (!table || column < 0 || column >= table->columnCount()) return;
        if (width == 0) {
            table->setColumnHidden(column, true);
            return;
        }
        table->setColumnHidden(column, false);
        if (width < 0) {
            table->resizeColumnToContents(column);
        } else {
            table->setColumnWidth(column, width);
        }
    });
}

// Message boxes.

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

void QtWindowRuntime::postFeedback(const std::string& label) {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
    }
    QMetaObject::invokeMethod(
        &context_,
        [this, label] {
            std::function<void()> handler;
            {
                std::lock_guard lock(mutex_);
                if (shutDown_) return;
                const auto found = feedbackHandlers_.find(label);
                if (found != feedbackHandlers_.end()) handler = found->second;
            }
            if (handler) handler();
        },
        Qt::QueuedConnection);
}

void QtWindowRuntime::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
        shutDown_ = true;
    }
    changed_.notify_all();
    // Boxes of released workers have nobody left to answer; take them off the screen.
    auto closeBoxes = [this] {
        for (const QPointer<QMessageBox>& box : workerBoxes_) {
            if (!box) continue;
            box->hide();
            box->deleteLater();
        }
        workerBoxes_.clear();
    };
    if (onUiThread()) {
        closeBoxes();
    } else {
        QMetaObject::invokeMethod(&context_, closeBoxes, Qt::QueuedConnection);
    }
}

// Sound. Without an audio device every call is silent.

bool QtWindowRuntime::audioAvailable() const { return !QMediaDevices::audioOutputs().isEmpty(); }

void QtWindowRuntime::stopWave() {
    if (waveSink_) {
        waveSink_->stop();
        waveSink_->deleteLater();
    }
    waveSink_.clear();
    // The decoder and buffer may still be read by a sink being deleted later: let them go after it.
    if (waveDecoder_) waveDecoder_.release()->deleteLater();
    if (waveBuffer_) waveBuffer_.release()->deleteLater();
}

void QtWindowRuntime::playWave(const std::vector<std::uint8_t>& wave) {
    runOnUi([&] {
        stopWave();
        if (wave.empty() || !audioAvailable()) return;
        waveBuffer_ = std::make_unique<QBuffer>();
        waveBuffer_->setData(reinterpret_cast<const char*>(wave.data()), static_cast<qsizetype>(wave.size()));
        waveBuffer_->open(QIODevice::ReadOnly);
        waveDecoder_ = std::make_unique<QWaveDecoder>(waveBuffer_.get());
        if (!waveDecoder_->open(QIODevice::ReadOnly) || !waveDecoder_->audioFormat().isValid()) {
            stopWave();
            return;
        }
        QAudioSink* sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), waveDecoder_->audioFormat(), &context_);
        waveSink_ = sink;
        QObject::connect(sink, &QAudioSink::stateChanged, &context_, [this, sink](QAudio::State state) {
            if (state == QAudio::IdleState && waveSink_ == sink) stopWave();
        });
        sink->start(waveDecoder_.get());
    });
}

void QtWindowRuntime::playMusicFile(const std::string& path) {
    runOnUi([&] {
        if (!isReadableFile(path) || !audioAvailable()) return;
        if (!musicPlayer_) {
            musicPlayer_ = new QMediaPlayer(&context_);
            musicPlayer_->setAudioOutput(new QAudioOutput(musicPlayer_));
        }
        musicPlayer_->stop();
        musicPlayer_->setSource(fileUrl(path));
        musicPlayer_->play();
    });
}

void QtWindowRuntime::stopSound() {
    runOnUi([&] {
        stopWave();
        if (musicPlayer_) musicPlayer_->stop();
    });
}

void QtWindowRuntime::beep() {
    runOnUi([] { QApplication::beep(); });
}

}  // namespace lanjing
