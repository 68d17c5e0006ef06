#pragma once
// The system's backend behind a decorator: every call goes through to the
// real line (a pty) unless a test's subclass overrides it to fail, for what
// no pseudo-terminal can do on cue.
#include "serialbackend.h"
#include <memory>

class ForwardingBackend : public SerialBackend {
public:
    explicit ForwardingBackend(std::unique_ptr<SerialBackend> real = makeSystemBackend())
        : real_(std::move(real)) {
        real_->onReadable = [this] {
            if (onReadable) onReadable();
        };
        real_->onWriteFailed = [this](const CommError& e) {
            if (onWriteFailed) onWriteFailed(e);
        };
    }
    void open(const QString& path) override { real_->open(path); }
    void close() override { real_->close(); }
    void configure(const LineSettings& s) override { real_->configure(s); }
    void setLine(ModemLine line, bool on) override { real_->setLine(line, on); }
    void write(const QByteArray& bytes) override { real_->write(bytes); }
    qsizetype queuedBytes() const override { return real_->queuedBytes(); }
    void discardInput() override { real_->discardInput(); }
    bool readAvailable(QByteArray& into, qsizetype max) override {
        return real_->readAvailable(into, max);
    }

private:
    std::unique_ptr<SerialBackend> real_;
};
