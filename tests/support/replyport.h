#pragma once

#include "support/fakeserialport.h"

#include <QMap>
#include <QTimer>

namespace zz::test {

// A port that answers each command line with a fixed reply a moment later,
// as a real port's bytes arrive; a command without one gets no answer.
class ReplyPort : public FakeSerialPort {
public:
    // Command (without CR LF) to the bytes that answer it.
    QMap<QByteArray, QByteArray> answers;
    QList<QByteArray> commands;

    qint64 write(const QByteArray& data) override {
        FakeSerialPort::write(data);
        const QByteArray command = data.endsWith("\r\n") ? data.chopped(2) : data;
        commands.append(command);
        if (answers.contains(command)) {
            QTimer::singleShot(1, this, [this, reply = answers.value(command)] {
                if (opened)
                    receive(reply);
            });
        }
        return data.size();
    }
};

} // namespace zz::test
