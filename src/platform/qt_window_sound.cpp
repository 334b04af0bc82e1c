// The window runtime's sound: the completion WAV from memory, music files and the beep. Without
// an audio device every call is silent.
#include "platform/qt_window_runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QWaveDecoder>

#include "platform/qt_control_lookup.h"

namespace lanjing {

namespace {

bool isReadableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// A file URL built from the exact bytes of the path (percent-encoded), so that any name works.
QUrl fileUrl(const std::string& path) {
    return QUrl::fromEncoded("file://" + qt::byteArray(path).toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace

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
