#pragma once

#include "files/fileitems.h"
#include "params/fields.h"
#include "params/heldvalues.h"
#include "params/parameterset.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The ".kqd" parameter file: one name line and seven value lines, 31 items,
// Shift_JIS (code page 932) with CR LF after every line:
//
//   kqdata1.kqd                 the name the file was saved under
//   10,1,2,120,5                comboVEL1 lblPosi1Acc lblPosi1Gensoku txtPosi1 txtPosi1Timer
//   10,1,2,5                    the same without the position
//   4,2,1,300,3                 comboVEL2 lblPosi2Acc lblPosi2Gensoku txtPosi2 txtPosi2Timer
//   4,2,1,3                     the same without the position
//   8,400,4,50                  HomeVel HomePosi OffsetVel OffsetPosi
//   20,30,10,0                  SentanCounter NoWorkCounter RestartDelay RevOppoDir
//   5,6,100,100                 LowKaijoCounter XXXCounter ZeroD_Hensu1 ZeroE_Hensu2
//
// Lines 6 to 8 hold the held values. The layout of lines 2 to 8 is the table
// kKqdLayout (files/kqdlayout.h). Everything here works on plain values; the
// main window takes them from its fields and puts them back.
//
// The set is one set: lines 2 to 8 always come from and go to the whole set,
// the sensor and home-return group included, whether or not the window shows
// that group. Hiding the group changes what is shown, never what is saved.
namespace zz::files {

// --- Reading ---------------------------------------------------------------

// Reads the 31 items of the file at `path` (see readItems). Reads at most
// kMaxFileBytes, so a huge, binary or endless file costs no more than a
// small one. Nothing, with the reason in `error`, when the file cannot be
// opened or is not a regular file, or when readItems finds no 31 items.
std::optional<FileItems> readKqdFile(const QString& path, QString* error = nullptr);

// What loading the items does to the shown set.
struct LoadedSet {
    // `current` with the file's values put in as their text forms: lines 2
    // and 4 into the run and position fields, lines 6 to 8 into the group's
    // fields (chkRevDir "1" when line 7 item 4 equals 1, else "0"), shown or
    // not. Lines 3 and 5 are passed over.
    params::ParameterSet set;
    // The new shown name (shownNameOf the stored name), or nothing to keep
    // the shown name as it is.
    std::optional<QString> shownName;
};
LoadedSet applyItems(const FileItems& items, const params::ParameterSet& current);
// The set a file's items stand for: a fresh set with the items put in, the
// group in use as `groupInUse` says.
params::ParameterSet setOfItems(const FileItems& items, bool groupInUse);

// --- Writing ---------------------------------------------------------------

struct SavedFile {
    QByteArray bytes;        // the whole file
    params::HeldValues held; // the held values as written
};

// The held values that the group's fields of `set` stand for: each field's
// numeric value rounded to its member's integer width (halves to the even
// neighbour), the direction 1 for chkRevDir "1", else 0. Nothing, with the
// reason in `error` naming the first field that does not fit, in the held
// values' own order.
std::optional<params::HeldValues> heldValuesOf(const params::ParameterSet& set,
                                               QString* error = nullptr);

// The file for the set saved under `name` (the file name without its
// folder; it becomes line 1). Lines 2 to 5 carry the numeric value of each
// field's text (its leading decimal number, fraction kept, "0" when empty),
// except txtPosi2Timer, rounded to a 16-bit integer; lines 6 to 8 carry
// heldValuesOf(shown), whether the group is shown or not.
// A name with a comma, with a blank at its start or end, or with a quote at
// its start is written in double quotes, so that it reads back unchanged;
// every other name is written bare.
// Nothing, with the reason in `error`, when a rounded value does not fit its
// integer width, when `name` cannot read back unchanged (a line end, a quote
// in a name that needs quotes, a character that code page 932 lacks), or
// when the file would exceed kMaxFileBytes (only with numbers of thousands
// of digits from a hand-made file): nothing is written that readKqdFile
// would refuse.
// The caller keeps the returned held values once the file is written.
std::optional<SavedFile> composeKqdFile(const params::ParameterSet& shown, const QString& name,
                                        QString* error = nullptr);
// The bytes of the file `set` is saved as under `name`; empty when
// composeKqdFile refuses it.
QByteArray kqdOf(const params::ParameterSet& set,
                 const QString& name = QStringLiteral("kqdata1.kqd"));
// The items of that file, as reading it gives them; nothing when it is refused.
std::optional<FileItems> itemsOfSet(const params::ParameterSet& set,
                                    const QString& name = QStringLiteral("kqdata1.kqd"));

// Replaces the file at `path` with `bytes` as a whole: the bytes go to a
// temporary file beside it, which takes the file's place only once
// completely written. On a failure at any point the previous file stays as
// it was; false with the reason in `error`.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// --- After a load or a save --------------------------------------------------

// The shown name for a stored or saved name: without its last four
// characters ("kqdata1.kqd" -> "kqdata1"); nothing for a name shorter than
// four characters, which leaves the shown name (and, after a save, the
// change marks) as they were.
std::optional<QString> shownNameOf(const QString& name);

} // namespace zz::files
