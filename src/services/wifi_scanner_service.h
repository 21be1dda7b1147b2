#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The phone relay: a phone opens the cloud's scanner page for a session and reads codes with its
// camera; the till asks the cloud for the next code of that session every 1,500 ms and puts each
// code it gets on the scanner stream, where the pages take it like any scanned code. It also puts
// the scanner page's address there once per session, as the stream's control message.
//
// Each start draws a new six-digit session number from the system's secure random source; the
// scanner page and the poll carry it in the clear and with no credentials, as the cloud expects.
// A poll has a time limit of its own, and a tick finds nothing to do while the session's
// previous poll is still waiting, so a hanging cloud never piles requests up. A poll already
// waiting when the relay stops still hands its code to the stream: the cloud hands each code out
// once, and dropping it would lose a scan.
//
// Everything runs on the UI thread. Failed polls are logged and otherwise ignored; the session
// keeps running until stop() or the end of the object.
class WifiScannerService final : public QObject {
    Q_OBJECT
public:
    using CodeCallback = std::function<void(const QString &code)>;

    static constexpr int kPollIntervalMs = 1500;
    static constexpr int kPollTimeoutMs = 5000;
    // Longer relayed codes are dropped: no barcode is that long, and it is outside input.
    static constexpr int kMaxCodeLength = 64;

    explicit WifiScannerService(QObject *parent = nullptr);
    ~WifiScannerService() override;

    bool isRunning() const { return _session != nullptr; }
    // The scanner page address of the running session; none while stopped.
    std::optional<QString> scannerUrl() const;

    // Starts a session unless one runs, and returns its scanner page address. `onCode` is called
    // with each relayed code (trimmed, never empty) just before it goes on the stream. The first
    // poll follows one interval later.
    QString start(CodeCallback onCode = {});
    // Ends the session: no further poll is sent. Returns at once.
    void stop();

    // Test seam: the poll interval and the poll's time limit; 0 restores each default.
    static void setTimingForTests(int pollIntervalMs, int pollTimeoutMs);
    // Polls of any relay, running or not, still waiting for their reply.
    static int pollsWaiting();

private:
    struct Session {
        QString number;
        QString scannerUrl;
        CodeCallback onCode;
        bool pollWaiting = false;
    };

    void _tick(const std::shared_ptr<Session> &session);
    QCoro::Task<void> _pollWorker(std::shared_ptr<Session> session);

    // The running session; none while stopped.
    std::shared_ptr<Session> _session;
    QPointer<QTimer> _pollTimer;
};
