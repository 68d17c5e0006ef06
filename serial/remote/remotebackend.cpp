// The remote backend owns the links (remotelink.h): those a job prepared,
// and the one the open line adopted.
#include "remotebackend.h"
#include "commerror.h"
#include "remoteaddress.h"
#include "remotelink.h"
#include <QCoreApplication>
#include <map>

namespace {
// The reason is passed once behind the URL and once bare, for callers that name the port
// themselves.
CommError refusedOpen(const QString& url, const QString& why) {
    return CommError(CommError::OpenFailed, url + QStringLiteral(": ") + why, CommError::Refused,
                     why);
}

// A link has one owner at a time: links_ while it is prepared or parked, line_ while it is the
// open line. open moves it from the map to line_, and close moves it back if a job is still
// holding and the connection lives, or else destroys it.
class RemoteBackend final : public SerialBackend {
public:
    RemoteBackend(int connectMsec, int answerMsec)
        : connectMsec_(connectMsec), answerMsec_(answerMsec) {}
    // The links' callbacks use this object, so they are destroyed while its other members still
    // exist.
    ~RemoteBackend() override {
        links_.clear();
        line_.reset();
    }

    void prepare(const QStringList& paths, const LineSettings& settings,
                 std::function<void()> done) override {
        holding_ = true;
        done_ = std::move(done);
        QList<RemoteLink*> started;
        for (const QString& path : paths) {
            // The open line's connection serves its next open too: a server
            // that takes one client would refuse a second one of ours.
            if (links_.count(path) || (line_ && line_->url() == path && line_->connected()))
                continue;
            auto link = std::make_unique<RemoteLink>(path, settings, connectMsec_, answerMsec_);
            RemoteLink* l = link.get();
            l->onSettled = [this] { settledOne(); };
            // The raw pointer is good for as long as the callback is, since the link itself owns
            // the callback.
            l->onDescribed = [this, l] {
                if (onDescribed) onDescribed(l->url(), l->signature(), l->secure(), l->subject());
            };
            // Stored before the next path is looked at, so a path listed twice gets a single link.
            links_[path] = std::move(link);
            started << l;
        }
        // Keeps done from running inside the loop: it may call release, which would destroy links
        // that started still points to.
        starting_ = true;
        for (RemoteLink* l : started)
            l->start();
        starting_ = false;
        // Also finishes a job that had nothing to start; done then runs before prepare returns.
        settledOne();
    }

    // Dropping done_ means an abandoned job is not told of its end. The open line's link is in
    // line_ and survives; with holding_ false, its next close destroys it.
    void release() override {
        holding_ = false;
        done_ = nullptr;
        links_.clear();
    }

    void open(const QString& path) override {
        // Comes before the lookup so that, during a job, a live link to the same path is parked
        // and found again below. Outside a job it is destroyed, and the open fails as not
        // connected.
        close();
        QString why;
        // Parsed only as a check. The cause Missing is the one for which a probe's refusal prints
        // no line.
        if (!RemoteAddress::parse(path, &why))
            throw CommError(CommError::NoDevice, path, CommError::Missing, why);
        const auto found = links_.find(path);
        if (found == links_.end())
            throw refusedOpen(path,
                              QCoreApplication::translate("RemoteBackend", "not connected yet"));
        RemoteLink& link = *found->second;
        // A failed link stays in the map, so another open in the same job gets the same reason
        // without a new attempt.
        if (link.failed()) throw refusedOpen(path, link.why());
        line_ = std::move(found->second);
        // The move left a null pointer in this entry, which settledOne would dereference if it
        // stayed.
        links_.erase(found);
        line_->onReadable = [this] {
            if (onReadable) onReadable();
        };
        line_->adopt();
    }

    void close() override {
        if (!line_) return;
        // A parked link must not announce input for a line that is no longer open.
        line_->onReadable = nullptr;
        if (holding_ && line_->connected()) {
            line_->park();
            const QString url = line_->url();
            links_[url] = std::move(line_);
        }
        // Does nothing after parking, as line_ is already empty; otherwise this ends the link.
        line_.reset();
    }

    void configure(const LineSettings& s) override { line().configure(s); }
    void setLine(ModemLine l, bool on) override { line().setLine(l, on); }
    void write(const QByteArray& bytes) override { line().write(bytes); }
    qsizetype queuedBytes() const override { return line_ ? line_->queuedBytes() : 0; }
    void discardInput() override {
        if (line_) line_->discardInput();
    }
    bool readAvailable(QByteArray& into, qsizetype max) override {
        return line_ && line_->readAvailable(into, max);
    }

private:
    // configure, setLine and write come through here and throw when no line is open, whereas
    // queuedBytes, discardInput and readAvailable just answer with nothing.
    RemoteLink& line() {
        if (!line_) throw CommError(CommError::PortNotOpen, QStringLiteral("remote line"));
        return *line_;
    }

    // done once every link of the job has settled (it may have settled
    // inside prepare: start() of a name that cannot be used fails at once).
    void settledOne() {
        if (starting_ || !done_) return;
        for (const auto& [path, link] : links_)
            if (!link->settled()) return;
        // Emptied before the call, so done runs once and may itself call prepare or release
        // without destroying the function being run.
        std::exchange(done_, nullptr)();
    }

    const int connectMsec_, answerMsec_;
    std::map<QString, std::unique_ptr<RemoteLink>> links_; // prepared or parked
    std::unique_ptr<RemoteLink> line_;                     // the open line's
    bool holding_ = false;                                 // between prepare and release
    bool starting_ = false;
    std::function<void()> done_;
};

// Hands each call to the backend the last open chose.
class PortBackend final : public SerialBackend {
public:
    PortBackend(std::unique_ptr<SerialBackend> local, std::unique_ptr<SerialBackend> remote)
        : local_(std::move(local)), remote_(std::move(remote)) {
        for (SerialBackend* b : {local_.get(), remote_.get()}) {
            // The test against current_ drops signals from a backend that the last open turned
            // away from.
            b->onReadable = [this, b] {
                if (b == current_ && onReadable) onReadable();
            };
            b->onWriteFailed = [this, b](const CommError& e) {
                if (b == current_ && onWriteFailed) onWriteFailed(e);
            };
        }
        // Passed on without that test, because links are described while a job prepares them, when
        // the local backend may be current.
        remote_->onDescribed = [this](const QString& path, const QString& signature, bool secure,
                                      const QString& subject) {
            if (onDescribed) onDescribed(path, signature, secure, subject);
        };
    }
    void prepare(const QStringList& paths, const LineSettings& settings,
                 std::function<void()> done) override {
        QStringList remote;
        for (const QString& path : paths)
            if (RemoteAddress::isRemote(path)) remote << path;
        // Called even with an empty list, since the remote backend is what runs done.
        remote_->prepare(remote, settings, std::move(done));
    }
    void release() override { remote_->release(); }
    void open(const QString& path) override {
        current_->close();
        // Switched before the open, so if that throws, later calls already go to the new backend.
        current_ = RemoteAddress::isRemote(path) ? remote_.get() : local_.get();
        current_->open(path);
    }
    void close() override { current_->close(); }
    void configure(const LineSettings& s) override { current_->configure(s); }
    void setLine(ModemLine line, bool on) override { current_->setLine(line, on); }
    void write(const QByteArray& bytes) override { current_->write(bytes); }
    qsizetype queuedBytes() const override { return current_->queuedBytes(); }
    void discardInput() override { current_->discardInput(); }
    bool readAvailable(QByteArray& into, qsizetype max) override {
        return current_->readAvailable(into, max);
    }

private:
    std::unique_ptr<SerialBackend> local_, remote_;
    // Must stay declared after local_, as members are initialised in that order; starting on
    // local_ lets calls before the first open go somewhere.
    SerialBackend* current_ = local_.get();
};
} // namespace

std::unique_ptr<SerialBackend> makeRemoteBackend(int connectMsec, int answerMsec) {
    return std::make_unique<RemoteBackend>(connectMsec, answerMsec);
}

std::unique_ptr<SerialBackend> makePortBackend(std::unique_ptr<SerialBackend> local,
                                               std::unique_ptr<SerialBackend> remote) {
    return std::make_unique<PortBackend>(std::move(local), std::move(remote));
}
