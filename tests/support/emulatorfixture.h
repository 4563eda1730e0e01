#pragma once

#include "support/fixture.h"
#include "support/simport.h"

namespace zz::test {

// The main window on the emulated controller, through an in-memory port.
using EmulatorFixture = WindowFixture<sim::SimPort>;

// The message every controller command shows when the controller does not
// answer in time.
inline const QString kTimeout =
    QStringLiteral("通信タイムアウトエラー！\r\n以下の項目を確認してください。\r\n"
                   "１．コントローラーの電源が入っていますか？\r\n"
                   "２．通信ケーブルが接続されていますか？");

} // namespace zz::test
