#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <mutex>
#include <optional>
#include <vector>

namespace zz::sim {

// A misbehaviour of the emulated controller, for the commands that begin
// with `match` (all commands when it is empty).
struct Fault {
    enum class Kind {
        None,      // answer normally (with delayMs and pieces applied)
        Silent,    // no answer at all
        Error,     // answer "0%%" + code
        WrongEcho, // answer with the echo of another command or block
        OtherData, // echo a block command with `data` as its data part
        Garbage,   // answer bytes that mean nothing, ended by CR LF
        Endless,   // send an endless line without CR LF
        Drop,      // send half of the answer, then drop the line
        Block,     // answer nothing and take no further command (a hung controller)
    };
    QByteArray match;
    Kind kind = Kind::None;
    QByteArray code = "01"; // Error: the two characters after "0%%"
    int delayMs = 0;        // answer this much later
    int pieces = 1;         // answer in this many pieces ...
    int pieceGapMs = 5;     // ... this far apart
    int times = -1;         // how many commands it applies to; -1: all
    // OtherData: the 16 characters the echo of a block read or write carries
    // instead of the block's; a write takes them when they are hexadecimal.
    QByteArray data = {};
};

// A fault from its text form, as kq-sim takes it:
//   KIND[=CODE][,match=COMMAND][,times=N][,delay=MS][,pieces=N][,gap=MS]
// KIND is answer, silent, error (CODE: the two characters after "0%%"),
// wrong-echo, other-data (CODE: the 16 data characters of the echo),
// garbage, endless, drop or block. Nothing for a text that does not parse.
std::optional<Fault> parseFault(const QString& text);

// A step of the I/O bytes the status reads answer with: the three bytes,
// for `count` reads in a row.
struct IoStep {
    quint8 byte1 = 0;
    quint8 byte2 = 0;
    quint8 byte3 = 0;
    int count = 1;
    bool operator==(const IoStep&) const = default;
};

// Steps from their text form, as kq-sim's --io and zozavado's --sim-io take
// it: HEX[*N][,HEX[*N]]... with HEX six hexadecimal digits and N from 1 to
// 100000 ("204026*50,284026*5"). Nothing for a text that does not parse.
std::optional<QList<IoStep>> parseIoSteps(const QString& text);

// Bytes to put on the line at a moment (nanoseconds on the caller's clock).
struct Chunk {
    qint64 dueNs = 0;
    QByteArray bytes;
    bool hangUp = false;  // drop the line after these bytes
    bool endless = false; // from then on fill the line until the next command arrives
};

// The clock the transports give the engine: steady nanoseconds.
qint64 nowNs();

// The feeder controller as seen from its serial line: it takes command
// lines ending with CR LF and answers each as the controller does, byte for
// byte. It keeps the six data blocks and the marker block, the mode, an
// alarm, the version text, the three I/O bytes and the position of the
// axis, and can be told to misbehave. All members may be called from any
// thread.
class Engine {
public:
    Engine();

    // Bytes that arrived at `nowNs`; returns what to send back and when.
    std::vector<Chunk> receive(const QByteArray& data, qint64 nowNs);

    // Data blocks "00".."05" and the marker "1F": 16 hexadecimal characters.
    QByteArray block(const QByteArray& number) const;
    void setBlock(const QByteArray& number, const QByteArray& data);

    enum class Mode { Communication, ExternalStart };
    Mode mode() const;
    int resets() const;

    // An alarm: moves and the version query answer "0%%" + code until the
    // alarm is reset with "0%C". An empty code: no alarm.
    void setAlarm(const QByteArray& code);
    QByteArray alarm() const;

    void setVersion(const QByteArray& threeChars);
    // The three I/O bytes of the status read; while an alarm stands, byte 1
    // also has its alarm bit (08) set.
    void setIoBytes(quint8 byte1, quint8 byte2, quint8 byte3);
    // The I/O bytes in steps: each status read answers the bytes of the step
    // it falls in. After the last step the steps begin again when `repeat`;
    // otherwise the last bytes stay.
    void setIoSteps(const QList<IoStep>& steps, bool repeat);
    // How long a move takes.
    void setMoveTime(int ms);
    // Bytes go out at 9600 baud (about 1.04 ms a byte), and a command is
    // taken as arriving at that speed too.
    void setPaced(bool paced);
    bool paced() const;
    // Paced bytes reach the reader in groups of up to this many, each group
    // when its last byte has gone by, as from a UART's receive FIFO
    // (default 8; 1: byte by byte).
    void setFifoBytes(int bytes);
    static constexpr qint64 kByteNs = 10'000'000'000LL / 9600; // 10 bits a byte

    void addFault(const Fault& fault);
    void clearFaults();

    // Everything received, and the command lines (without CR LF) in order.
    QByteArray received() const;
    QList<QByteArray> commands() const;
    void clearRecord();

private:
    QByteArray answer(const QByteArray& command);
    QByteArray wrongEcho(const QByteArray& reply) const;
    QByteArray otherData(const QByteArray& command, const QByteArray& data);
    const Fault* takeFault(const QByteArray& command);

    mutable std::mutex mutex_;
    QMap<QByteArray, QByteArray> blocks_;
    Mode mode_ = Mode::Communication;
    int resets_ = 0;
    QByteArray alarm_;
    QByteArray version_ = "1.0";
    quint8 io_[3] = {0x20, 0x40, 0x26};
    QList<IoStep> ioSteps_;
    bool ioRepeat_ = false;
    qsizetype ioStep_ = 0; // the step the next status read falls in
    int ioTaken_ = 0;      // the reads of that step answered so far
    QByteArray position_ = "000000";
    int moveMs_ = 300;
    bool paced_ = false;
    int fifoBytes_ = 8;
    bool blocked_ = false;
    qint64 lineFreeNs_ = 0;
    QList<Fault> faults_;
    Fault current_;
    QByteArray input_;
    QByteArray received_;
    QList<QByteArray> commands_;
};

} // namespace zz::sim
