#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace cli {

// Turns SIGINT and SIGTERM into a Qt signal, delivered on the event loop, where it is safe to
// stop a run. Only one may exist.
class Interrupts : public QObject {
    Q_OBJECT
public:
    Interrupts();
    ~Interrupts() override;

signals:
    // Each time one arrives; `count` says how many so far.
    void interrupted(int count);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    int count_ = 0;
};

}  // namespace cli
