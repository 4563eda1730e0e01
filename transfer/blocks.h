#pragma once

#include "params/fields.h"
#include "params/heldvalues.h"
#include "params/parameterset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

// The controller's data image of the parameter set: the numbered data blocks
// of 16 upper-case hexadecimal characters that the read command "0RD" fetches
// and the write command "0WD" sends. The layout of every block is data (one
// table a block); the encoder, the decoder and the verification all read it.
namespace zz::transfer {

// How a slice of a block carries its field.
enum class Conversion {
    Unchanged, // the value itself
    Speed,     // four times the speed (1 to 30 travel as 04 to 78)
    Direction, // chkRevDir: "01" reverse, "00" normal; on reading only "01" is reverse
    Filler,    // a constant the controller expects, not a field
};

// The held value a slice of blocks "00" and "01" corresponds to.
using Held = params::Held;

// One slice of a block's data part.
struct Slice {
    int position; // first data character, counting from 1
    int width;    // hexadecimal digits: 2, 4, 6 or 8
    Conversion conversion;
    params::FieldId field; // the field it carries (not for a filler)
    Held held;             // the held value it corresponds to, if any
    bool copy;             // repeats a value another block carries: written from the same
                           // field and compared by the verification, never shown on reading
    const char* filler;    // the constant characters of a filler, else nullptr
};

struct BlockLayout {
    const char* number;            // "00" to "05", "1F"
    bool readable;                 // the marker block "1F" is written only
    std::span<const Slice> slices; // in data order, covering characters 1 to 16
};

inline constexpr qsizetype kDataLength = 16;
// A read or write reply: the five-character echo, the 16 data characters, CR LF.
inline constexpr qsizetype kBlockReplyLength = 23;

// Every block the controller knows, "02", "04", "03", "05", "00", "01", "1F".
std::span<const BlockLayout> blockLayouts();
// The layout of block `number`, or nullptr for a block the controller does not know.
const BlockLayout* findBlock(QByteArrayView number);

// The blocks in the order a read fetches them: "02", "04", "00", "01", "03", "05".
QList<QByteArray> readOrder();
// The blocks in the order a write sends them: "02", "04", "03", "05", the marker "1F",
// then "00" and "01" only while the parameter group is in use.
QList<QByteArray> writeOrder(bool groupInUse);

// How the blocks carry `field` (Unchanged for a field no block carries).
Conversion conversionOf(params::FieldId field);

// The number a field's text stands for, in the units the controller takes:
// speeds in quarter steps (four times the value, so "10.25" gives 41, as a read
// of the byte 29 shows it), the direction 1 for "1" and 0 otherwise, every
// other field unchanged. The text is read at its start as numericValue() reads
// it (blanks, a sign, digits), but a fraction counts: a value the controller
// cannot take exactly ("2.5", a speed of "10.1") and an empty text have none.
std::optional<qint64> wireValue(params::FieldId field, QStringView text);

// The data part of one block, or the reason there is none.
struct EncodedBlock {
    QByteArray data; // 16 upper-case hexadecimal characters; empty on failure
    // The field whose value does not fit its slice (empty, negative, a fraction,
    // too wide); none when the block number itself is unknown or written only.
    std::optional<params::FieldId> misfit;
    bool ok() const { return data.size() == kDataLength; }
};

// Encodes block `number` from the field texts of `set` (the group's fields
// are taken as they are: whether blocks "00" and "01" are sent at all is the
// write order's business). Never produces a block of the wrong length: a
// value that does not fit its width is reported instead.
EncodedBlock encodeBlock(QByteArrayView number, const params::ParameterSet& set);

// One decoded slice of a read reply.
struct DecodedValue {
    const Slice* slice;
    qint64 raw;   // the slice read as hexadecimal
    QString text; // as a field shows it: speed byte / 4 ("10.25" for 29), direction
                  // "1" for "01" and "0" for anything else, other values in decimal
};

struct DecodedBlock {
    const BlockLayout* layout = nullptr;
    std::vector<DecodedValue> values; // every field slice in data order, fillers left out

    // The value carried for `field` (the first one, a block never holds a field twice).
    const DecodedValue* find(params::FieldId field) const;
};

// Decodes the controller's reply to "0RD" + `number`: exactly 23 characters,
// the echo "0RD" + `number`, 16 hexadecimal data characters (either case), CR LF.
// Each field is read at reply position = data position + 5. Anything else
// (wrong length or echo, a character that is not hexadecimal, the marker
// block, an unknown block) gives no result rather than a wrong value.
std::optional<DecodedBlock> decodeReply(QByteArrayView number, QByteArrayView reply);

// What a read shows of one decoded block: every held value it carries is set;
// the fields are filled except the repeated copies (block "04"'s run values
// and all of block "05"); the group's fields too, shown or not, so that they
// and the held values stand for the same set.
// Returns the fields it filled, in data order.
std::vector<params::FieldId> showDecoded(const DecodedBlock& block, params::ParameterSet& set,
                                         params::HeldValues& held);
// The set `blocks` stand for, every value the controller holds (the group
// in use): a fresh set with each block shown into it as a read shows it.
params::ParameterSet setOfBlocks(std::span<const DecodedBlock> blocks);

// The fields of `set` a write leaves to the controller: those of the
// group's blocks ("00", "01", sent while the group is in use) that hold no
// value a write accepts (empty, or out of range). The write's checks let
// such a field through only where the user cannot fill it; the controller
// then keeps its own value there.
std::vector<params::FieldId> leftToController(const params::ParameterSet& set);
// `set` with each field of leftToController(set) taken from the
// controller's `blocks` (as a read shows them): what a write then sends.
params::ParameterSet withControllerValues(const params::ParameterSet& set,
                                          std::span<const DecodedBlock> blocks);

// After the controller confirmed block `number` written from `set`: the held
// values that block carries take the written values (the direction 1 or 0).
// A value that could not have been encoded leaves its held value alone.
void takeWrittenHeld(QByteArrayView number, const params::ParameterSet& set,
                     params::HeldValues& held);

// The held value `which` names; setting it takes a value of its slice (at most
// four hexadecimal digits), which every member holds.
using params::heldValue;
using params::setHeldValue;

// "0RD" + block. The exchange ends every command with CR LF.
QByteArray readCommand(QByteArrayView number);
// "0WD" + block + data; an empty command when `data` is not a 16-character
// hexadecimal data part, so that a short block can never be sent.
QByteArray writeCommand(QByteArrayView number, QByteArrayView data);
// Whether `reply` is the controller's echo of the block command `command`
// ("0RD"/"0WD" + block ...): exactly 23 characters beginning with its first five.
bool isBlockEcho(QByteArrayView command, QByteArrayView reply);

// How the controller's reply to the block write `command` ("0WD" + block +
// data) answers it: only the command itself, data and all, confirms the block.
enum class WriteEcho {
    Same,      // the command itself: the block is confirmed
    OtherData, // the echo of the block with other hexadecimal data
    Malformed, // not the echo of the block, or a data part that is not hexadecimal
};
WriteEcho judgeWriteEcho(QByteArrayView command, QByteArrayView reply);

} // namespace zz::transfer
