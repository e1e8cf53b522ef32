#pragma once

#include "commset.h"
#include "formlogic.h"
#include "mapview.h"
#include "ptyline.h"

#include <QSocketNotifier>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

namespace phcom::test {

// The window's logic on a MapView, its serial control on a pseudo-terminal linked as COM1.
// When `answer` is set, every 8-byte request the tool writes is collected in `requests`
// and answered with what `answer` returns (nothing for an empty array).
struct LogicRig {
    QTemporaryDir settingsDir; // comm.set lives here, not beside the test program
    FormState st;
    MapView view;
    MSComm comm;
    PtyLine line;
    FormLogic logic{st, view, comm};
    QList<QByteArray> requests;
    std::function<QByteArray(const QByteArray&)> answer;

    LogicRig() {
        CommSet::setDirectoryOverride(settingsDir.path());
        line.link(1);
    }
    ~LogicRig() { CommSet::setDirectoryOverride(QString()); }

    // Opens COM1 as choosing it in the port list does.
    void choosePort(int port = 1) {
        view.setListIndex(QStringLiteral("Combo1"), port - 1);
        logic.ports().Combo1_Click();
    }

    // Starts answering requests on the far side.
    void serve() {
        notifier_ = std::make_unique<QSocketNotifier>(line.master(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char buf[256];
            const ssize_t n = ::read(line.master(), buf, sizeof buf);
            if (n <= 0) {
                notifier_->setEnabled(false);
                return;
            }
            pending_.append(buf, n);
            while (pending_.size() >= 8) {
                const QByteArray request = pending_.left(8);
                pending_.remove(0, 8);
                requests << request;
                if (answer)
                    line.send(answer(request));
            }
        });
    }

    // The frame the tool wrote last, read straight from the line (without serve()).
    QByteArray written() { return line.receive(8); }

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
};

} // namespace phcom::test
