#pragma once

// The chain that signs the history's entries, inside the history library:
// the key beside the database, the signature of a row, the newest link kept
// in a file of its own. Store writes and checks through these.
//
// An entry's signature is an HMAC-SHA-256, under the key, of the previous
// entry's signature and of every column of its row but the two the chain
// keeps (chain_prev, signature): each column's name, its kind of value and
// its value, in the order of the names, a column holding NULL left out. So
// a column a later schema adds is signed without a word here, and the
// entries signed before it (NULL there) still verify. A migration must not
// fill in a column of entries already signed.

#include "history/history.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QSqlQuery;
class QSqlRecord;

namespace zz::history::chain {

inline constexpr int kKeyBytes = 32;
inline constexpr const char* kPreviousColumn = "chain_prev";
inline constexpr const char* kSignatureColumn = "signature";

// history.sqlite.key, history.sqlite.link.
QString keyPath(const QString& database);
QString linkPath(const QString& database);

// The key beside `database`: read (a regular file of the user's own, which
// no one else may read or write, of kKeyBytes bytes), or, when missing and
// `create`, made (random, 0600, in place whole or not at all; a key another
// program made meanwhile is the one used). Nothing with the reason, and
// `missing` when there is no key file and none was made.
std::optional<QByteArray> loadKey(const QString& database, bool create, QString* error,
                                  bool* missing = nullptr);

// The columns of `record` that are signed, in the order of their names.
std::vector<int> signedColumns(const QSqlRecord& record);

// The signature (lower-case hex) of the row `q` stands on, after `previous`.
QString sign(const QByteArray& key, const QString& previous, const QSqlQuery& q,
             const std::vector<int>& columns);

// The link file's contents; nothing when there is none or it cannot be read.
std::optional<ChainLink> readLink(const QString& database);
// `link` into the link file (a new file renamed over the old), unless the
// file names a newer entry, or one that `holds` says the database does not
// hold as it names it: that is kept for a check to find. Serialised with
// every other program through a lock on the key file.
void advanceLink(const QString& database, const ChainLink& link,
                 const std::function<bool(const ChainLink&)>& holds);

} // namespace zz::history::chain
