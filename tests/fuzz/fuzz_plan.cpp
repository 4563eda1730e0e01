// The plan file reader: any bytes either read as a plan or are refused with
// a reason; a plan read and written again reads back to the same plan file;
// a station the plan would change has what applying it checks (both hashes,
// a device, a recipe).
//
// Input: the file's bytes.

#include "fuzzcheck.h"
#include "line/plan.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

using namespace zz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto plan = line::planOfBytes(bytes, QStringLiteral("fuzz.plan"), &error);
    FUZZ_CHECK(plan.has_value() == error.isEmpty());
    if (!plan)
        return 0;
    FUZZ_CHECK(line::looksLikePlan(bytes));
    FUZZ_CHECK(plan->stations.size() <= line::kMaxStations);
    for (const line::StationPlan& s : plan->stations) {
        if (s.state == line::Outcome::Differs)
            FUZZ_CHECK(!s.setSha256.isEmpty() && !s.recipeSha256.isEmpty() && !s.device.isEmpty() &&
                       !s.recipePath.isEmpty());
    }
    const QJsonObject written = line::planJson(*plan);
    const auto again =
        line::planOfBytes(QJsonDocument(written).toJson(), QStringLiteral("fuzz.plan"), &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(line::planJson(*again) == written);
    return 0;
}
