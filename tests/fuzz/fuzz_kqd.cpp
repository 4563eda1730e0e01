// The ".kqd" reader with the load into the shown set and the write-back:
// any bytes either read as 31 items or are refused; a set loaded from them
// and saved gives a file that reads back to the same set and saves to the
// same bytes again.
//
// Input: one byte of flags (bit 0: the parameter group is in use), then the
// file's bytes.

#include "files/kqdfile.h"
#include "files/kqdlayout.h"
#include "fuzzcheck.h"

#include <cstddef>
#include <cstdint>

using namespace zz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > std::size_t(files::kMaxFileBytes) + 1)
        return 0;
    const bool groupInUse = (data[0] & 1) != 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QString error;
    const auto items = files::readItems(bytes, &error);
    FUZZ_CHECK(items.has_value() == error.isEmpty());
    if (!items)
        return 0;
    params::ParameterSet start = params::ParameterSet::fresh();
    start.groupInUse = groupInUse;
    const files::LoadedSet loaded = files::applyItems(*items, start);
    FUZZ_CHECK(loaded.set.groupInUse == groupInUse);
    // Lines 6 to 8 belong to the set whether or not the group is in use.
    FUZZ_CHECK(loaded.set[params::FieldId::HomeSokudo] ==
               items->at(files::kqdItemOf(params::FieldId::HomeSokudo)).text);

    auto saved = files::composeKqdFile(loaded.set, items->name, &error);
    QString name = items->name;
    if (!saved) {
        name = QStringLiteral("fuzz.kqd");
        saved = files::composeKqdFile(loaded.set, name, &error);
    }
    if (!saved)
        return 0; // a value too wide for its integer: refused, nothing written
    FUZZ_CHECK(saved->bytes.size() <= files::kMaxFileBytes);

    // What was written reads back: the same name, and a set that saves to the
    // same bytes with the same held values.
    const auto again = files::readItems(saved->bytes, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->name == name);
    const files::LoadedSet reloaded = files::applyItems(*again, start);
    const auto savedAgain = files::composeKqdFile(reloaded.set, name, &error);
    FUZZ_CHECK(savedAgain.has_value());
    FUZZ_CHECK(savedAgain->bytes == saved->bytes);
    FUZZ_CHECK(savedAgain->held == saved->held);
    // Reading the written file a second time changes nothing more.
    FUZZ_CHECK(files::applyItems(*again, reloaded.set).set == reloaded.set);
    return 0;
}
