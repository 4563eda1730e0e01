<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>Agent</name>
    <message>
        <source>ブローカーは mqtt://HOST[:PORT] または mqtts://HOST[:PORT] の形で指定してください：%1</source>
        <translation>Give the broker as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: %1</translation>
    </message>
    <message>
        <source>ブローカーの応答がありません</source>
        <translation>the broker does not answer</translation>
    </message>
    <message>
        <source>MQTTクライアントを作れませんでした。</source>
        <translation>The MQTT client could not be created.</translation>
    </message>
    <message>
        <source>CAファイル %1 を読めません。</source>
        <translation>Cannot read the CA file %1.</translation>
    </message>
    <message>
        <source>TLSを設定できません。原因：%1</source>
        <translation>Cannot set up TLS. Reason: %1</translation>
    </message>
    <message>
        <source>接続できません</source>
        <translation>cannot connect</translation>
    </message>
    <message>
        <source>切断されました</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <source>システムの信頼するCAが署名した証明書ではありません</source>
        <translation>it is not signed by a CA the system trusts</translation>
    </message>
    <message>
        <source>CAファイル %1 のCAが署名した証明書ではありません</source>
        <translation>it is not signed by the CA in the CA file %1</translation>
    </message>
    <message>
        <source>証明書の有効期限が切れています</source>
        <translation>the certificate has expired</translation>
    </message>
    <message>
        <source>証明書の有効期間がまだ始まっていません</source>
        <translation>the certificate is not valid yet</translation>
    </message>
    <message>
        <source>証明書は %1 のものではありません</source>
        <translation>the certificate is not for %1</translation>
    </message>
    <message>
        <source>ブローカーの証明書を検証できませんでした（%1）</source>
        <translation>the broker&apos;s certificate could not be verified (%1)</translation>
    </message>
    <message>
        <source>ブローカーの証明書を検証できませんでした（%1：%2）</source>
        <translation>the broker&apos;s certificate could not be verified (%1: %2)</translation>
    </message>
    <message>
        <source>CAファイル %1 にPEM形式の証明書がありません。</source>
        <translation>The CA file %1 holds no certificate in PEM form.</translation>
    </message>
    <message>
        <source>TLSで接続できませんでした</source>
        <translation>the TLS connection could not be made</translation>
    </message>
    <message>
        <source>ブローカーが接続を受け付けずに切断しました。TLSで待ち受けるポートには mqtts:// で接続してください</source>
        <translation>the broker closed the connection without taking it. Connect to a port that listens with TLS with mqtts://</translation>
    </message>
    <message>
        <source>ブローカーが接続を受け付けずに切断しました</source>
        <translation>the broker closed the connection without taking it</translation>
    </message>
    <message>
        <source>接続が切れました</source>
        <translation>the connection was lost</translation>
    </message>
    <message>
        <source>ブローカーがTLSの接続の途中で切断しました。TLSで待ち受けていないポートには mqtt:// で接続してください（%1）</source>
        <translation>the broker closed the connection during the TLS handshake. Connect to a port that does not listen with TLS with mqtt:// (%1)</translation>
    </message>
    <message>
        <source>TLSで接続できませんでした（%1）</source>
        <translation>the TLS connection could not be made (%1)</translation>
    </message>
    <message>
        <source>証明書が %1 のものと確かめられません</source>
        <translation>the certificate could not be confirmed to be for %1</translation>
    </message>
</context>
<context>
    <name>AgentCommand</name>
    <message>
        <source>エージェントが終了するため、一時停止していません。</source>
        <translation>The agent is ending: the station was not paused.</translation>
    </message>
    <message>
        <source>ローカルのソケット %1 を作れません：%2</source>
        <translation>Cannot make the local socket %1: %2</translation>
    </message>
    <message>
        <source>ローカルのソケットで受け付けるのは pause と resume だけです。</source>
        <translation>The local socket takes pause and resume only.</translation>
    </message>
    <message>
        <source>ステーション「%1」は一時停止中です。</source>
        <translation>Station &quot;%1&quot; is paused.</translation>
    </message>
    <message>
        <source>一時停止中のため照合していません。</source>
        <translation>Paused: not checked.</translation>
    </message>
    <message>
        <source>ステーション「%1」は一時停止中です。計画のどのステーションにも送信していません。</source>
        <translation>Station &quot;%1&quot; is paused. Nothing was sent to any station of the plan.</translation>
    </message>
    <message>
        <source>計画でレシピと一致していたため、何も送信していません。</source>
        <translation>The plan found it holding its recipe: nothing was sent.</translation>
    </message>
    <message>
        <source>計画で「%1」だったため、何も送信していません。</source>
        <translation>The plan found it “%1”: nothing was sent.</translation>
    </message>
    <message>
        <source>レシピは回転方向を逆転します。要求に &quot;yes&quot;: true がなければ書き込みません。</source>
        <translation>The recipe reverses the rotation direction: it is written only when the request has &quot;yes&quot;: true.</translation>
    </message>
    <message>
        <source>  レシピ：%1</source>
        <translation>  Recipe: %1</translation>
    </message>
    <message>
        <source>要求を JSON として読めません（%1 バイト目）：%2</source>
        <translation>The request cannot be read as JSON (byte %1): %2</translation>
    </message>
    <message>
        <source>要求が JSON のオブジェクトではありません。</source>
        <translation>The request is not a JSON object.</translation>
    </message>
    <message>
        <source>要求の %1 が文字列ではありません。</source>
        <translation>The request&apos;s %1 is not a string.</translation>
    </message>
    <message>
        <source>要求に id（空でない文字列）がありません。</source>
        <translation>The request has no id (a string that is not empty).</translation>
    </message>
    <message>
        <source>command は check、apply、pause、resume のどれかです：%1</source>
        <translation>command is one of check, apply, pause, resume: %1</translation>
    </message>
    <message>
        <source>要求の %1 が true でも false でもありません。</source>
        <translation>The request&apos;s %1 is neither true nor false.</translation>
    </message>
    <message>
        <source>要求の station が文字列ではありません。</source>
        <translation>The request&apos;s station is not a string.</translation>
    </message>
    <message>
        <source>%1 には station（ステーション名）を指定してください。</source>
        <translation>%1 needs station (a station&apos;s name).</translation>
    </message>
    <message>
        <source>apply は計画のとおりに書き込みます。station は指定できません。</source>
        <translation>apply writes as the plan says: station cannot be given.</translation>
    </message>
    <message>
        <source>ライン %1 にステーション「%2」はありません。</source>
        <translation>Line %1 has no station &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>plan を付けられるのは apply だけです。</source>
        <translation>Only apply takes a plan.</translation>
    </message>
    <message>
        <source>apply には plan（計画ファイルの JSON オブジェクト）を付けてください。</source>
        <translation>apply needs plan (the plan file&apos;s JSON object).</translation>
    </message>
    <message>
        <source>（要求の plan）</source>
        <translation>(the request&apos;s plan)</translation>
    </message>
    <message>
        <source>計画にステーションがありません。</source>
        <translation>The plan has no stations.</translation>
    </message>
    <message>
        <source>計画はライン %1 のものです。このエージェントのラインは %2 です。</source>
        <translation>The plan is of line %1. This agent&apos;s line is %2.</translation>
    </message>
    <message>
        <source>計画のステーション「%1」はデバイス %2 のものです。ラインでは %3 です。</source>
        <translation>The plan&apos;s station &quot;%1&quot; is on device %2; the line has it on %3.</translation>
    </message>
    <message>
        <source>理由が必須に設定されています。要求に &quot;reason&quot; がありません。どのステーションにも送信していません。</source>
        <translation>A reason is required, and the request has no &quot;reason&quot;. Nothing was sent to any station.</translation>
    </message>
    <message>
        <source>
どのステーションにも送信していません。</source>
        <translation>
Nothing was sent to any station.</translation>
    </message>
    <message>
        <source>どのステーションにも送信していません。</source>
        <translation>Nothing was sent to any station.</translation>
    </message>
    <message>
        <source>履歴を読めません。原因：%1</source>
        <translation>The history cannot be read. Cause: %1</translation>
    </message>
    <message>
        <source>切り替え %1 が書き込み前のデータに戻されないまま残っています。kqctl line check %2 などで戻してから要求してください。</source>
        <translation>Changeover %1 was left without being rolled back to the data from before the write. Roll it back first (kqctl line check %2, for example), then ask again.</translation>
    </message>
    <message>
        <source>確定待ちの切り替え %1 があります（期限 %2）。kqctl line confirm で確定されるか、期限を過ぎて書き込み前のデータに戻るまで書き込みません。</source>
        <translation>Changeover %1 is waiting for its confirmation (deadline %2). Nothing is written until it is confirmed with kqctl line confirm or rolled back at its deadline.</translation>
    </message>
    <message>
        <source>他のプログラムが切り替え %1 を実行しています。</source>
        <translation>Another program is running changeover %1.</translation>
    </message>
</context>
<context>
    <name>AgentLock</name>
    <message>
        <source>デバイス %1 はラインエージェント（ライン %2、PID %3）が使用中です。保守で使うときは、kqctl agent pause でステーションを一時停止してください。</source>
        <translation>Device %1 is in use by the line agent (line %2, PID %3). To use it for maintenance, pause the station with kqctl agent pause.</translation>
    </message>
    <message>
        <source>ロックファイル %1 を開けません：%2</source>
        <translation>Cannot open the lock file %1: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>通信ポート1で、疑似端末上の模擬コントローラーを使います。</source>
        <translation>Serve port 1 with the emulated controller on a pseudo-terminal.</translation>
    </message>
    <message>
        <source>模擬コントローラーの移動にかかる時間（0～60000、既定は800）。</source>
        <translation>How long the emulated controller&apos;s moves take, 0 to 60000 (default 800).</translation>
    </message>
    <message>
        <source>模擬コントローラーの入出力の3バイト（16進数6桁）。</source>
        <translation>The emulated controller&apos;s three I/O bytes, six hexadecimal digits.</translation>
    </message>
    <message>
        <source>シリアル回線で送受信したすべてのバイトを &lt;file&gt; に書き出します。</source>
        <translation>Write every byte sent and received on the serial link to &lt;file&gt;.</translation>
    </message>
    <message>
        <source>通信ポート番号 N（1～3）でデバイス PATH を開きます（繰り返し指定できます）。</source>
        <translation>Open the device PATH on port N (1 to 3). Repeatable.</translation>
    </message>
    <message>
        <source>見つかったシリアルデバイスと、通信ポート1～3で開くデバイスを表示します。</source>
        <translation>List the serial devices found and the device each of ports 1 to 3 opens.</translation>
    </message>
    <message>
        <source>DU VE-Zozavado: KQ パーツフィーダコントローラのパラメーターを
RS-232C で編集・保存・転送・照合します。</source>
        <translation>DU VE-Zozavado: edits, saves, writes and verifies the parameters of
a KQ parts-feeder controller over RS-232C.</translation>
    </message>
    <message>
        <source>開くパラメーターファイル（.kqd）。</source>
        <translation>A parameter file (.kqd) to open.</translation>
    </message>
    <message>
        <source>--sim-move-ms には 0～60000 のミリ秒を指定してください</source>
        <translation>--sim-move-ms takes a time in milliseconds, 0 to 60000</translation>
    </message>
    <message>
        <source>--sim-io には16進数6桁を指定してください</source>
        <translation>--sim-io takes six hexadecimal digits</translation>
    </message>
    <message>
        <source>--trace にはファイル名を指定してください</source>
        <translation>--trace needs a file name</translation>
    </message>
    <message>
        <source>--port-device には N=PATH（N は1～3）を指定してください</source>
        <translation>--port-device takes N=PATH with N from 1 to 3</translation>
    </message>
    <message>
        <source>開けるファイルは一つだけです</source>
        <translation>only one file can be opened</translation>
    </message>
    <message>
        <source>使い方: %1 [オプション] [file.kqd]</source>
        <translation>Usage: %1 [options] [file.kqd]</translation>
    </message>
    <message>
        <source>使い方: %1 [--simulate [--sim-move-ms MS] [--sim-io HEX]] [--trace FILE] [--port-device N=PATH]... [--list-ports] [file.kqd]
詳しくは &apos;%1 --help&apos; を実行してください。</source>
        <translation>Usage: %1 [--simulate [--sim-move-ms MS] [--sim-io HEX]] [--trace FILE] [--port-device N=PATH]... [--list-ports] [file.kqd]
Try &apos;%1 --help&apos; for more information.</translation>
    </message>
    <message>
        <source>模擬コントローラーを起動できません：%1</source>
        <translation>cannot start the emulated controller: %1</translation>
    </message>
    <message>
        <source>通信ポート1は模擬コントローラーです（%1）</source>
        <translation>emulated controller on port 1 (%1)</translation>
    </message>
</context>
<context>
    <name>Devices</name>
    <message>
        <source>デバイスが空です。</source>
        <translation>No device is given.</translation>
    </message>
    <message>
        <source>ポート番号は1～3です：%1</source>
        <translation>The port number must be 1 to 3: %1</translation>
    </message>
    <message>
        <source>アドレスの形式が正しくありません（例：rfc2217://192.168.0.10:4001、tcp://192.168.0.10:4001）。</source>
        <translation>The address is not valid (e.g. rfc2217://192.168.0.10:4001, tcp://192.168.0.10:4001).</translation>
    </message>
</context>
<context>
    <name>Field</name>
    <message>
        <source>1～30の整数</source>
        <translation>Whole number 1 to 30</translation>
    </message>
    <message>
        <source>1～3の3段階で選択</source>
        <translation>Choose one of 3 steps (1 to 3)</translation>
    </message>
    <message>
        <source>1～255の整数</source>
        <translation>Whole number 1 to 255</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>加速</source>
        <translation>Accel.</translation>
    </message>
    <message>
        <source>減速</source>
        <translation>Decel.</translation>
    </message>
    <message>
        <source>停止時間</source>
        <translation>Dwell time</translation>
    </message>
    <message>
        <source>0～255の整数</source>
        <translation>Whole number 0 to 255</translation>
    </message>
    <message>
        <source>位置No.1</source>
        <translation>Position 1</translation>
    </message>
    <message>
        <source>0～400の整数</source>
        <translation>Whole number 0 to 400</translation>
    </message>
    <message>
        <source>位置No.2</source>
        <translation>Position 2</translation>
    </message>
    <message>
        <source>先端検出ｶｳﾝﾀ</source>
        <translation>Front-end detection count</translation>
    </message>
    <message>
        <source>先端でﾜｰｸを検出する回数を設定します。</source>
        <translation>Sets how many times a part must be detected at the front end.</translation>
    </message>
    <message>
        <source>ﾜｰｸなしｶｳﾝﾀ</source>
        <translation>No-part count</translation>
    </message>
    <message>
        <source>ﾜｰｸ不足を検出する回数を設定します。</source>
        <translation>Sets how many times a shortage of parts must be detected.</translation>
    </message>
    <message>
        <source>ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ</source>
        <translation>Restart delay after sensor stop</translation>
    </message>
    <message>
        <source>ｾﾝｻｰ停止後、ﾜｰｸ無しになってから再ｽﾀｰﾄするまでの遅延時間を設定します。</source>
        <translation>Sets the delay between running out of parts after a sensor stop and the restart.</translation>
    </message>
    <message>
        <source>低速解除ｶｳﾝﾀ</source>
        <translation>Low-speed release count</translation>
    </message>
    <message>
        <source>ﾘｶﾊﾞｰ動作で高速に切り替えるじゃでの回数を設定します。</source>
        <translation>Sets how many times the recovery run counts before switching to high speed.</translation>
    </message>
    <message>
        <source>高速運転ｶｳﾝﾀ</source>
        <translation>High-speed run count</translation>
    </message>
    <message>
        <source>ﾘｶﾊﾞｰ動作で高速で動作する回数を設定します。</source>
        <translation>Sets how many times the recovery run works at high speed.</translation>
    </message>
    <message>
        <source>原点復帰速度</source>
        <translation>Homing speed</translation>
    </message>
    <message>
        <source>1～16の整数</source>
        <translation>Whole number 1 to 16</translation>
    </message>
    <message>
        <source>原点復帰ﾊﾟﾙｽ</source>
        <translation>Homing pulses</translation>
    </message>
    <message>
        <source>1～600の整数</source>
        <translation>Whole number 1 to 600</translation>
    </message>
    <message>
        <source>ｵﾌｾｯﾄ速度</source>
        <translation>Offset speed</translation>
    </message>
    <message>
        <source>ｵﾌｾｯﾄﾊﾟﾙｽ</source>
        <translation>Offset pulses</translation>
    </message>
    <message>
        <source>1～100の整数</source>
        <translation>Whole number 1 to 100</translation>
    </message>
    <message>
        <source>回転方向逆転</source>
        <translation>Reverse rotation</translation>
    </message>
    <message>
        <source>高速－速度</source>
        <translation>High speed: speed</translation>
    </message>
    <message>
        <source>低速－速度</source>
        <translation>Low speed: speed</translation>
    </message>
    <message>
        <source>高速－加速</source>
        <translation>High speed: acceleration</translation>
    </message>
    <message>
        <source>低速－加速</source>
        <translation>Low speed: acceleration</translation>
    </message>
    <message>
        <source>高速－減速</source>
        <translation>High speed: deceleration</translation>
    </message>
    <message>
        <source>低速－減速</source>
        <translation>Low speed: deceleration</translation>
    </message>
    <message>
        <source>高速－停止時間</source>
        <translation>High speed: dwell time</translation>
    </message>
    <message>
        <source>低速－停止時間</source>
        <translation>Low speed: dwell time</translation>
    </message>
    <message>
        <source>②</source>
        <translation> (2)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>読み込み</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>転送</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>照合</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>転送前の保存</source>
        <translation>Snapshot before write</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>途中で停止</source>
        <translation>Stopped midway</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>相違あり</source>
        <translation>Differs</translation>
    </message>
    <message>
        <source>履歴を保存できませんでした。<byte value="xd"/>
原因：%1</source>
        <translation>The history could not be saved.<byte value="xd"/>
Cause: %1</translation>
    </message>
    <message>
        <source>履歴のデータベースが壊れています。</source>
        <translation>The history database is damaged.</translation>
    </message>
    <message>
        <source>履歴のフォルダー（%1）を作れません。</source>
        <translation>The history folder (%1) cannot be created.</translation>
    </message>
    <message>
        <source>SQLite のドライバーがありません（libqt6sql6-sqlite）。</source>
        <translation>The SQLite driver is missing (libqt6sql6-sqlite).</translation>
    </message>
    <message>
        <source>履歴のデータベースを準備できません。</source>
        <translation>The history database cannot be prepared.</translation>
    </message>
    <message>
        <source>新しいバージョンのプログラムの履歴です（形式 %1）。</source>
        <translation>This history is from a newer version of the program (format %1).</translation>
    </message>
    <message>
        <source>履歴のデータベース %1 を読めません（%2）。</source>
        <translation>The history database %1 cannot be read (%2).</translation>
    </message>
    <message>
        <source>履歴のデータベースを読めないため（%1）、%2 に移して新しく始めました。</source>
        <translation>The history database could not be read (%1); it was moved to %2 and a new one started.</translation>
    </message>
    <message>
        <source>履歴に番号 %1 の記録はありません。</source>
        <translation>The history has no entry number %1.</translation>
    </message>
    <message>
        <source>書き戻し</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>ロールバック</source>
        <translation>Rollback</translation>
    </message>
    <message numerus="yes">
        <source>ほかのプログラムが履歴を使用中のため、%n件の記録をまだ履歴に書き込めていません。記録は %1 に保存してあり、次に履歴を使うときに書き込まれます。</source>
        <translation>
            <numerusform>Another program is using the history, so %n entry is not yet in it. It is kept in %1 and goes into the history the next time the history is used.</numerusform>
            <numerusform>Another program is using the history, so %n entries are not yet in it. They are kept in %1 and go into the history the next time the history is used.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>履歴を保存できませんでした。<byte value="xd"/>
原因：%1<byte value="xd"/>
%n件の記録は %2 に保存してあり、次に履歴を使うときに書き込まれます。</source>
        <translation>
            <numerusform>The history could not be saved.<byte value="xd"/>
Cause: %1<byte value="xd"/>
%n entry is kept in %2 and goes into the history the next time the history is used.</numerusform>
            <numerusform>The history could not be saved.<byte value="xd"/>
Cause: %1<byte value="xd"/>
%n entries are kept in %2 and go into the history the next time the history is used.</numerusform>
        </translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>確認されたブロック：%1（%2/%3）</source>
        <translation>Blocks confirmed: %1 (%2/%3)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message numerus="yes">
        <source>改ざんはありません：署名のある %n件を検証しました。</source>
        <translation>
            <numerusform>Not tampered with: %n signed entry verified.</numerusform>
            <numerusform>Not tampered with: %n signed entries verified.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>署名を始める前の記録 %n件は、署名がありません。</source>
        <translation>
            <numerusform> %n entry recorded before signing began has no signature.</numerusform>
            <numerusform> %n entries recorded before signing began have no signature.</numerusform>
        </translation>
    </message>
    <message>
        <source>履歴の鍵ファイル %1 は、ほかのユーザーも読み書きできるため使いません。持ち主だけが読み書きできるようにしてください（chmod 600 %1）。</source>
        <translation>The history&apos;s key file %1 is not used, because other users can read or write it. Let only its owner read and write it (chmod 600 %1).</translation>
    </message>
    <message>
        <source>履歴の鍵ファイル %1 が壊れています。</source>
        <translation>The history&apos;s key file %1 is damaged.</translation>
    </message>
    <message>
        <source>履歴の鍵ファイル %1 がありません。</source>
        <translation>The history&apos;s key file %1 does not exist.</translation>
    </message>
    <message>
        <source>履歴の鍵ファイル %1 を読めません（%2）。</source>
        <translation>Cannot read the history&apos;s key file %1 (%2).</translation>
    </message>
    <message>
        <source>記録 %1 は、署名したときの内容から書き換えられています。</source>
        <translation>Entry %1 has been changed since it was signed.</translation>
    </message>
    <message>
        <source>記録 %1 は、記録 %2 を写して後から加えられたものです。</source>
        <translation>Entry %1 was added afterwards, copied from entry %2.</translation>
    </message>
    <message>
        <source>記録 %1 は、記録されたものではなく後から加えられたものです。</source>
        <translation>Entry %1 was not recorded but added afterwards.</translation>
    </message>
    <message>
        <source>記録 %1 と記録 %2 の間の記録が削除されています。</source>
        <translation>Entries between entry %1 and entry %2 have been deleted.</translation>
    </message>
    <message>
        <source>記録 %1 より前の記録が削除されています。</source>
        <translation>Entries before entry %1 have been deleted.</translation>
    </message>
    <message>
        <source>記録 %1 の位置が入れ替えられています（記録 %2 の次に記録されたものです）。</source>
        <translation>Entry %1 has been moved from its place (it was recorded after entry %2).</translation>
    </message>
    <message>
        <source>記録 %1 より後の記録が削除されています（最新の記録は %2 のはずです）。</source>
        <translation>The entries after entry %1 have been deleted (the newest entry should be %2).</translation>
    </message>
    <message>
        <source>記録がすべて削除されています（最新の記録は %1 のはずです）。</source>
        <translation>All entries have been deleted (the newest entry should be %1).</translation>
    </message>
    <message>
        <source>履歴のデータベースが、以前の写しに置き換えられています（最新の記録 %1 がこのデータベースのものではありません）。</source>
        <translation>The history&apos;s database has been replaced by an older copy (the newest entry, %1, is not this database&apos;s).</translation>
    </message>
    <message>
        <source>最新の記録を示すファイルがありません。後ろの記録が削除されていないことを確かめられません。</source>
        <translation>The file naming the newest entry is missing: it cannot be confirmed that no entries were cut off the end.</translation>
    </message>
    <message>
        <source>署名がどれも鍵と合いません。別の鍵で署名された履歴か、すべての記録が書き換えられています（記録 %1 から）。</source>
        <translation>No signature matches the key: the history was signed with another key, or every entry has been changed (from entry %1).</translation>
    </message>
    <message>
        <source>署名のある記録がありますが、鍵ファイルがありません。</source>
        <translation>The history has signed entries, but its key file is missing.</translation>
    </message>
    <message>
        <source>記録 %1 より前の記録（署名を始める前の記録を含む）が、書き換え・追加・削除されています。</source>
        <translation>Entries before entry %1 (including those recorded before signing began) have been changed, added or deleted.</translation>
    </message>
    <message>
        <source>記録されたデータを読めません。</source>
        <translation>The recorded data cannot be read.</translation>
    </message>
    <message>
        <source>履歴を検証できません。原因：%1</source>
        <translation>Cannot verify the history. Cause: %1</translation>
    </message>
    <message>
        <source>番号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>日時</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>作業者</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>コンピューター</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>理由</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>ステーション・デバイス</source>
        <translation>Station, device</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>変えた値</source>
        <translation>Value changed</translation>
    </message>
    <message>
        <source>変更前</source>
        <translation>Old</translation>
    </message>
    <message>
        <source>→ 変更後</source>
        <translation>→ New</translation>
    </message>
    <message>
        <source>段取り替え %1</source>
        <translation>Changeover %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>変わった値はありません</source>
        <translation>No value changed</translation>
    </message>
    <message>
        <source>監査報告書</source>
        <translation>Audit report</translation>
    </message>
    <message>
        <source>期間：%1 ～ %2</source>
        <translation>Period: %1 to %2</translation>
    </message>
    <message>
        <source>デバイス：%1</source>
        <translation>Devices: %1</translation>
    </message>
    <message>
        <source>すべて</source>
        <translation>All</translation>
    </message>
    <message>
        <source>作成：%1（コンピューター：%2）</source>
        <translation>Made: %1 (computer: %2)</translation>
    </message>
    <message>
        <source>最新の署名：%1</source>
        <translation>Newest signature: %1</translation>
    </message>
    <message numerus="yes">
        <source>記録：%n件</source>
        <translation>
            <numerusform>Entries: %n</numerusform>
            <numerusform>Entries: %n</numerusform>
        </translation>
    </message>
    <message>
        <source>この期間に転送・書き戻し・元に戻した記録はありません。</source>
        <translation>No write, restore or rollback in this period.</translation>
    </message>
    <message>
        <source>履歴の検証：%1</source>
        <translation>Verification of the history: %1</translation>
    </message>
    <message>
        <source>承認</source>
        <translation>Approve</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>IoCsv</name>
    <message>
        <source>書き込みに失敗しました。</source>
        <translation>Writing failed.</translation>
    </message>
</context>
<context>
    <name>IoSignal</name>
    <message>
        <source>強制運転</source>
        <translation>Forced run</translation>
    </message>
    <message>
        <source>運転</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>先端ﾜｰｸ検出</source>
        <translation>Front-end part detection</translation>
    </message>
    <message>
        <source>満杯検出</source>
        <translation>Full detection</translation>
    </message>
    <message>
        <source>ｱﾗｰﾑ</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>停止中</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>取り出しOK</source>
        <translation>Pick-up OK</translation>
    </message>
    <message>
        <source>満杯</source>
        <translation>Full</translation>
    </message>
</context>
<context>
    <name>KqSim</name>
    <message>
        <source>使い方: kq-sim [オプション]
詳しくは &apos;kq-sim --help&apos; を実行してください。</source>
        <translation>Usage: kq-sim [options]
Try &apos;kq-sim --help&apos; for more information.</translation>
    </message>
    <message>
        <source>疑似端末上の模擬 KQ パーツフィーダコントローラ（9600 8N1）。
開くデバイスを表示し、中断されるまで応答します。

異常（--fault、繰り返し指定でき、最初に合うものが使われます）:
  KIND[=CODE][,match=COMMAND][,times=N][,delay=MS][,pieces=N][,gap=MS]
  KIND: answer, silent, error=CODE, wrong-echo, other-data=DATA, garbage,
        endless, drop, block（DATA: ブロックのエコーが運ぶ16文字のデータ）
  例: --fault error=04,match=0RD00  --fault answer,pieces=3,gap=20
       --fault silent,match=0CM1,times=1  --fault answer,delay=6000</source>
        <translation>The emulated KQ parts-feeder controller on a pseudo-terminal (9600 8N1).
Prints the device to open, then serves it until interrupted.

Faults (--fault, repeatable, first match wins):
  KIND[=CODE][,match=COMMAND][,times=N][,delay=MS][,pieces=N][,gap=MS]
  KIND: answer, silent, error=CODE, wrong-echo, other-data=DATA, garbage,
        endless, drop, block (DATA: the 16 data characters a block&apos;s echo carries)
  e.g. --fault error=04,match=0RD00  --fault answer,pieces=3,gap=20
       --fault silent,match=0CM1,times=1  --fault answer,delay=6000</translation>
    </message>
    <message>
        <source>デバイスへのシンボリックリンクを &lt;path&gt; に置きます。</source>
        <translation>Keep a symbolic link at &lt;path&gt; to the device.</translation>
    </message>
    <message>
        <source>回線を9600ボーの速さにします（1バイト1.04ミリ秒）。</source>
        <translation>Pace the line at 9600 baud (1.04 ms a byte).</translation>
    </message>
    <message>
        <source>移動にかかる時間（既定は300）。</source>
        <translation>How long a move takes (default 300).</translation>
    </message>
    <message>
        <source>3文字のバージョン。</source>
        <translation>The three-character version text.</translation>
    </message>
    <message>
        <source>入出力の3バイト（16進数6桁）、またはステップ HEX*N,HEX*N,...
（それぞれN回のステータス読み込みの間、くり返し）。</source>
        <translation>The three I/O bytes, six hexadecimal digits; or steps HEX*N,HEX*N,...
(each for N status reads, over and over).</translation>
    </message>
    <message>
        <source>この2文字のコードのアラーム状態で始めます。</source>
        <translation>Start in alarm with this two-character code.</translation>
    </message>
    <message>
        <source>異常な応答。</source>
        <translation>A fault to simulate.</translation>
    </message>
    <message>
        <source>余分な引数があります：%1</source>
        <translation>unexpected argument: %1</translation>
    </message>
    <message>
        <source>--ct-version には3文字、--io には16進数6桁またはステップ HEX*N,HEX*N,... を指定してください</source>
        <translation>--ct-version takes 3 characters, --io 6 hex digits or steps HEX*N,HEX*N,...</translation>
    </message>
    <message>
        <source>--fault の指定が正しくありません：%1</source>
        <translation>invalid --fault: %1</translation>
    </message>
</context>
<context>
    <name>Kqctl</name>
    <message>
        <source>書き込みに失敗しました。</source>
        <translation>Writing failed.</translation>
    </message>
    <message>
        <source>使い方は kqctl --help で表示されます。</source>
        <translation>kqctl --help shows the usage.</translation>
    </message>
    <message>
        <source>標準出力</source>
        <translation>standard output</translation>
    </message>
    <message>
        <source>標準入力</source>
        <translation>standard input</translation>
    </message>
    <message>
        <source>標準入力を読み込めません。原因：%1</source>
        <translation>Cannot read the standard input. Cause: %1</translation>
    </message>
    <message>
        <source>標準入力をパラメータファイルとして読み込めません。
原因：%1</source>
        <translation>The standard input cannot be read as a parameter file.
Cause: %1</translation>
    </message>
    <message>
        <source>ファイルが見つかりません：%1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>パラメータファイルとして読み込めません：%1
原因：%2</source>
        <translation>Cannot read as a parameter file: %1
Cause: %2</translation>
    </message>
    <message>
        <source>ファイル %1 はすでにあります。置き換えるときは --force を付けてください。</source>
        <translation>The file %1 already exists. Add --force to replace it.</translation>
    </message>
    <message>
        <source>%1 はフォルダーではありません。</source>
        <translation>%1 is not a folder.</translation>
    </message>
    <message>
        <source>フォルダー %1 を作れません。原因：%2</source>
        <translation>Cannot create the folder %1. Cause: %2</translation>
    </message>
    <message>
        <source>-o - で標準出力に読み込めるのは一台だけです。複数台のときは -o に保存先のフォルダーを指定してください。</source>
        <translation>Only one controller can be read to the standard output with -o -. For several, give a folder to save into with -o.</translation>
    </message>
    <message>
        <source>-o - と --json は同時に指定できません。</source>
        <translation>-o - and --json cannot be used together.</translation>
    </message>
    <message>
        <source>保存先のフォルダー %1 を用意できません。
%2</source>
        <translation>Cannot prepare the folder %1 to save into.
%2</translation>
    </message>
    <message>
        <source>コントローラー %1 と %2 の保存先が同じファイル %3 になります。一台ずつ読み込んでください。</source>
        <translation>Controllers %1 and %2 would be saved to the same file %3. Read them one at a time.</translation>
    </message>
    <message>
        <source>デバイスの一覧 %1 の誤りです。%2</source>
        <translation>Error in the device list %1. %2</translation>
    </message>
    <message>
        <source>デバイスの一覧 %1 は通常のファイルではありません。</source>
        <translation>The device list %1 is not a regular file.</translation>
    </message>
    <message>
        <source>デバイスの一覧 %1 を読み込めません：%2</source>
        <translation>Cannot read the device list %1: %2</translation>
    </message>
    <message>
        <source>デバイスの一覧 %1 が大きすぎます（%2 KiB まで）。</source>
        <translation>The device list %1 is too large (up to %2 KiB).</translation>
    </message>
    <message>
        <source>  ファイル：%1</source>
        <translation>  File: %1</translation>
    </message>
    <message>
        <source>  履歴の記録：%1</source>
        <translation>  History entry: %1</translation>
    </message>
    <message>
        <source>  %1：空欄</source>
        <translation>  %1: empty</translation>
    </message>
    <message>
        <source>  %1：%2</source>
        <translation>  %1: %2</translation>
    </message>
    <message>
        <source>  %1：%2=%3&#x3000;%4=%5</source>
        <translation>  %1: %2=%3  %4=%5</translation>
    </message>
    <message>
        <source>中断しました。</source>
        <translation>Interrupted.</translation>
    </message>
    <message>
        <source>ブロック %1/%2</source>
        <translation>block %1/%2</translation>
    </message>
    <message>
        <source>通信中</source>
        <translation>communicating</translation>
    </message>
    <message>
        <source> 終了</source>
        <translation> done</translation>
    </message>
    <message>
        <source>読み込み完了</source>
        <translation>Read complete</translation>
    </message>
    <message>
        <source>標準出力に出力できませんでした。原因：%1</source>
        <translation>Could not write to the standard output. Cause: %1</translation>
    </message>
    <message>
        <source>ファイル %1 に保存できませんでした。原因：%2</source>
        <translation>Could not save to the file %1. Cause: %2</translation>
    </message>
    <message>
        <source>読み込み完了、標準出力に出力しました</source>
        <translation>Read complete, written to the standard output</translation>
    </message>
    <message>
        <source>読み込み完了、%1 に保存しました</source>
        <translation>Read complete, saved to %1</translation>
    </message>
    <message>
        <source>  確認されたブロック：%1（%2/%3）</source>
        <translation>  Blocks confirmed: %1 (%2/%3)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>
コントローラーをリセットしました</source>
        <translation>
The controller was reset</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>file</translation>
    </message>
    <message>
        <source>コントローラー</source>
        <translation>controller</translation>
    </message>
    <message>
        <source>%1 のデータとコントローラーのデータは一致しています。</source>
        <translation>The data in %1 matches the controller&apos;s data.</translation>
    </message>
    <message>
        <source>外部起動モードに変更されました。</source>
        <translation>Switched to external start mode.</translation>
    </message>
    <message>
        <source>通信モードに変更されました。</source>
        <translation>Switched to communication mode.</translation>
    </message>
    <message>
        <source>原点復帰が完了しました。</source>
        <translation>Homing complete.</translation>
    </message>
    <message>
        <source>位置%1への移動が完了しました。</source>
        <translation>Move to position %1 complete.</translation>
    </message>
    <message>
        <source>アラームをリセットしました。</source>
        <translation>The alarm was reset.</translation>
    </message>
    <message>
        <source>点灯</source>
        <translation>on</translation>
    </message>
    <message>
        <source>消灯</source>
        <translation>off</translation>
    </message>
    <message>
        <source>模擬コントローラーを起動できません：%1</source>
        <translation>Cannot start the emulated controller: %1</translation>
    </message>
    <message>
        <source>コントローラーを -d DEV で指定してください。</source>
        <translation>Name the controller with -d DEV.</translation>
    </message>
    <message>
        <source>同じデバイスが二度指定されています：%1 と %2</source>
        <translation>The same device is given twice: %1 and %2</translation>
    </message>
    <message>
        <source>パラメータファイルを一つ指定してください。</source>
        <translation>Name one parameter file.</translation>
    </message>
    <message>
        <source>書き戻す履歴の番号を一つ指定してください。</source>
        <translation>Give the number of the history entry to restore.</translation>
    </message>
    <message>
        <source>履歴の記録 %1 のデータを読めません。原因：%2</source>
        <translation>Cannot read the data of history entry %1. Cause: %2</translation>
    </message>
    <message>
        <source>移動先（1 または 2）を指定してください。</source>
        <translation>Give the position to move to (1 or 2).</translation>
    </message>
    <message>
        <source>モード（comm または external）を指定してください。</source>
        <translation>Give the mode (comm or external).</translation>
    </message>
    <message>
        <source>移動先は 1 または 2 です：%1</source>
        <translation>The position must be 1 or 2: %1</translation>
    </message>
    <message>
        <source>モードは comm または external です：%1</source>
        <translation>The mode must be comm or external: %1</translation>
    </message>
    <message>
        <source>余分な引数があります：%1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>標準出力に書き込めませんでした。原因：%1</source>
        <translation>Could not write to the standard output. Cause: %1</translation>
    </message>
    <message>
        <source>ファイル %1 に書き込めません。原因：%2</source>
        <translation>Cannot write to the file %1. Cause: %2</translation>
    </message>
    <message>
        <source>ファイル名：%1</source>
        <translation>File name: %1</translation>
    </message>
    <message>
        <source>照合する二つのパラメータファイルを指定してください。</source>
        <translation>Give the two parameter files to compare.</translation>
    </message>
    <message>
        <source>標準入力（-）から読めるのは一方のファイルだけです。</source>
        <translation>Only one of the files can be read from the standard input (-).</translation>
    </message>
    <message>
        <source>照合の結果、%1 と %2 の値は一致しました。</source>
        <translation>Compared: the values of %1 and %2 match.</translation>
    </message>
    <message>
        <source>出力するPDFファイルを -o で指定してください。</source>
        <translation>Give the PDF file to write with -o.</translation>
    </message>
    <message>
        <source>kqctl-pdf が見つかりません。</source>
        <translation>kqctl-pdf cannot be found.</translation>
    </message>
    <message>
        <source>%1 を起動できません：%2</source>
        <translation>Cannot start %1: %2</translation>
    </message>
    <message>
        <source>印刷リストを出力できませんでした。</source>
        <translation>The listing could not be written.</translation>
    </message>
    <message>
        <source>印刷リストを標準出力に出力しました。</source>
        <translation>The listing was written to the standard output.</translation>
    </message>
    <message>
        <source>印刷リストを %1 に出力しました。</source>
        <translation>The listing was written to %1.</translation>
    </message>
    <message>
        <source>%1（ポート%2）</source>
        <translation>%1 (port %2)</translation>
    </message>
    <message>
        <source>履歴を読めません。原因：%1</source>
        <translation>Cannot read the history. Cause: %1</translation>
    </message>
    <message>
        <source>履歴に記録はありません。（%1）</source>
        <translation>The history has no entries. (%1)</translation>
    </message>
    <message>
        <source>履歴の番号は1以上の数字です：%1</source>
        <translation>A history entry number must be a whole number, 1 or more: %1</translation>
    </message>
    <message>
        <source>表示する履歴の番号を一つ指定してください。</source>
        <translation>Give the number of the history entry to show.</translation>
    </message>
    <message>
        <source>  バージョン：%1</source>
        <translation>  Version: %1</translation>
    </message>
    <message>
        <source>  確認されたブロック：%1</source>
        <translation>  Blocks confirmed: %1</translation>
    </message>
    <message>
        <source>  相違：%1</source>
        <translation>  Differences: %1</translation>
    </message>
    <message>
        <source>比べる履歴の番号と、もう一つの番号かファイルを指定してください。</source>
        <translation>Give the history entry to compare, and another entry number or a file.</translation>
    </message>
    <message>
        <source>履歴の記録 %1 より前に、%2 の記録はありません。</source>
        <translation>There is no entry for %2 before history entry %1.</translation>
    </message>
    <message>
        <source>保存する履歴の番号を一つ指定してください。</source>
        <translation>Give the number of the history entry to save.</translation>
    </message>
    <message>
        <source>保存先のファイルを -o で指定してください。</source>
        <translation>Give the file to save to with -o.</translation>
    </message>
    <message>
        <source>履歴の記録 %1 を %2 に保存しました。</source>
        <translation>History entry %1 was saved to %2.</translation>
    </message>
    <message>
        <source>kqctl: 標準出力に書き込めませんでした。原因：%1</source>
        <translation>kqctl: Could not write to the standard output. Cause: %1</translation>
    </message>
    <message>
        <source>使い方: kqctl-pdf FILE.kqd LISTING.pdf（kqctl print から使われます）</source>
        <translation>Usage: kqctl-pdf FILE.kqd LISTING.pdf (run by kqctl print)</translation>
    </message>
    <message>
        <source>標準出力に出力できません。原因：印刷を開始できません</source>
        <translation>Cannot write to the standard output. Cause: printing cannot start</translation>
    </message>
    <message>
        <source>標準出力に出力できません。原因：%1</source>
        <translation>Cannot write to the standard output. Cause: %1</translation>
    </message>
    <message>
        <source>印刷を開始できません</source>
        <translation>Printing cannot start</translation>
    </message>
    <message>
        <source>履歴の記録 %1 のブロック %2 を書き戻しました。</source>
        <translation>Restored blocks %2 from history entry %1.</translation>
    </message>
    <message>
        <source>ブロック %1 はこの記録がコントローラーの値を知らないため、送っていません。</source>
        <translation>Blocks %1 were not sent: this entry does not hold the controller&apos;s values for them.</translation>
    </message>
    <message>
        <source>履歴の記録 %1 は、コントローラーが確認したブロックを一つも持たないため、書き戻せません。</source>
        <translation>History entry %1 cannot be restored: it holds no block the controller confirmed.</translation>
    </message>
    <message>
        <source>書き込み前のコントローラーのデータは履歴の記録 %1（%2）です：kqctl restore %1 -d DEV</source>
        <translation>The controller&apos;s data before the write is history entry %1 (%2): kqctl restore %1 -d DEV</translation>
    </message>
    <message>
        <source>この書き込みの前のコントローラーのデータは履歴にありません。</source>
        <translation>The controller&apos;s data before this write is not in the history.</translation>
    </message>
    <message>
        <source>ブロック %1 の値は、コントローラーの値として知らない記録があるため比べていません。</source>
        <translation>Blocks %1 were not compared: an entry does not hold the controller&apos;s values for them.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>  戻した記録：%1</source>
        <translation>  Rolled back to entry: %1</translation>
    </message>
    <message>
        <source>  書き戻した記録：%1</source>
        <translation>  Restored from entry: %1</translation>
    </message>
    <message>
        <source>  コントローラーの値として知っているブロック：%1</source>
        <translation>  Blocks holding the controller&apos;s values: %1</translation>
    </message>
    <message>
        <source>履歴の記録 %1 と %2 には、どちらもコントローラーの値として知っているブロックがありません。</source>
        <translation>History entries %1 and %2 have no block in common that holds the controller&apos;s values.</translation>
    </message>
    <message>
        <source>履歴の記録 %1 には、コントローラーの値として知っているブロックがありません。</source>
        <translation>History entry %1 has no block that holds the controller&apos;s values.</translation>
    </message>
    <message>
        <source>条件に合う記録は履歴にありません。（%1）</source>
        <translation>The history has no entries that match. (%1)</translation>
    </message>
    <message>
        <source>%1：ブロック %2/%3</source>
        <translation>%1: block %2/%3</translation>
    </message>
    <message numerus="yes">
        <source>監視を終了しました（ポーリング%n回）</source>
        <translation>
            <numerusform>Monitoring ended (%n poll)</numerusform>
            <numerusform>Monitoring ended (%n polls)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>標準出力に書き込めないため、監視を終了しました（ポーリング%n回）。原因：%1</source>
        <translation>
            <numerusform>Monitoring ended: the standard output cannot be written to (%n poll). Cause: %1</numerusform>
            <numerusform>Monitoring ended: the standard output cannot be written to (%n polls). Cause: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1 に書き込めないため、監視を終了しました（ポーリング%n回、記録は%2件）。原因：%3</source>
        <translation>
            <numerusform>Monitoring ended: the file %1 cannot be written to (%n poll, %2 lines kept). Cause: %3</numerusform>
            <numerusform>Monitoring ended: the file %1 cannot be written to (%n polls, %2 lines kept). Cause: %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>デバイスの一覧 %1 で、コントローラーが%n台を超えました。%n台まで指定できます。</source>
        <translation>
            <numerusform>The device list %1 names more than %n controller. Up to %n can be given.</numerusform>
            <numerusform>The device list %1 names more than %n controllers. Up to %n can be given.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>コントローラーは%n台まで指定できます（%1台）。</source>
        <translation>
            <numerusform>Up to %n controller can be given (%1 given).</numerusform>
            <numerusform>Up to %n controllers can be given (%1 given).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n台中 成功%1台</source>
        <translation>
            <numerusform>%1 of %n controller succeeded</numerusform>
            <numerusform>%1 of %n controllers succeeded</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>、相違%n台</source>
        <translation>
            <numerusform>, %n differed</numerusform>
            <numerusform>, %n differed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>、失敗%n台（%1）</source>
        <translation>
            <numerusform>, %n failed (%1)</numerusform>
            <numerusform>, %n failed (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>データの転送が完了しました。（%nブロック）</source>
        <translation>
            <numerusform>The data was written to the controller (%n block).</numerusform>
            <numerusform>The data was written to the controller (%n blocks).</numerusform>
        </translation>
    </message>
    <message>
        <source><byte value="xd"/>
回転方向逆転のまま転送するときは --yes を付けてください。</source>
        <translation><byte value="xd"/>
To write the reversed rotation direction, add --yes.</translation>
    </message>
    <message>
        <source>最新の署名：%1</source>
        <translation>Newest signature: %1</translation>
    </message>
    <message>
        <source>history verify には番号もファイルも指定しません：%1</source>
        <translation>history verify takes no entry number or file: %1</translation>
    </message>
    <message>
        <source>履歴を検証できません。原因：%1</source>
        <translation>Cannot verify the history. Cause: %1</translation>
    </message>
    <message>
        <source>  ラインの切り替え：%1</source>
        <translation>  Line changeover: %1</translation>
    </message>
    <message>
        <source>history report には番号もファイルも指定しません：%1</source>
        <translation>history report takes no entry number or file: %1</translation>
    </message>
    <message>
        <source>history report の期間は --from と --to で指定します（--op、--since は使えません）。</source>
        <translation>history report takes its period with --from and --to (not --op or --since).</translation>
    </message>
    <message>
        <source>-o には .pdf か .csv で終わるファイル名を指定してください：%1</source>
        <translation>-o takes a file name ending in .pdf or .csv: %1</translation>
    </message>
    <message>
        <source>--from が --to より後です：%1 ～ %2</source>
        <translation>--from is later than --to: %1 to %2</translation>
    </message>
    <message>
        <source>監査報告書を標準出力に出力しました。</source>
        <translation>The audit report was written to stdout.</translation>
    </message>
    <message numerus="yes">
        <source>監査報告書（%n件）を %1 に出力しました。</source>
        <translation>
            <numerusform>The audit report (%n entry) was written to %1.</numerusform>
            <numerusform>The audit report (%n entries) was written to %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>history の後には show、diff、export、verify、report のどれかを指定してください：%1</source>
        <translation>history takes show, diff, export, verify or report: %1</translation>
    </message>
    <message>
        <source>監査報告書のデータを読めません。</source>
        <translation>Cannot read the audit report&apos;s data.</translation>
    </message>
    <message>
        <source>承認には理由が必要です。--reason TEXT で指定してください。</source>
        <translation>An approval needs a reason. Give it with --reason TEXT.</translation>
    </message>
    <message>
        <source>理由が必須に設定されています。--reason TEXT で理由を指定してください。何も送信していません。</source>
        <translation>A reason is required. Give it with --reason TEXT. Nothing was sent.</translation>
    </message>
    <message>
        <source>  理由：%1</source>
        <translation>  reason: %1</translation>
    </message>
</context>
<context>
    <name>KqctlAgent</name>
    <message>
        <source>agent にはラインファイルを一つ指定してください。</source>
        <translation>Give agent one line file.</translation>
    </message>
    <message>
        <source>--ca-file は mqtts:// のブローカーにだけ指定できます。</source>
        <translation>--ca-file can only be given for an mqtts:// broker.</translation>
    </message>
    <message>
        <source>パスワードファイル %1 を読めません。原因：%2</source>
        <translation>Cannot read the password file %1. Reason: %2</translation>
    </message>
    <message>
        <source>ブローカー %1 に接続しました。</source>
        <translation>Connected to the broker %1.</translation>
    </message>
    <message>
        <source>ブローカー %1 に接続できません。監視を続け、再接続を試みます。原因：%2</source>
        <translation>Cannot connect to the broker %1. Watching goes on, and connecting is tried again. Reason: %2</translation>
    </message>
    <message numerus="yes">
        <source>ライン %1 の監視を始めます（ステーション%n台）。</source>
        <translation>
            <numerusform>Watching line %1 (%n station).</numerusform>
            <numerusform>Watching line %1 (%n stations).</numerusform>
        </translation>
    </message>
    <message>
        <source>ライン %1 の監視を終了しました。</source>
        <translation>Stopped watching line %1.</translation>
    </message>
    <message>
        <source>agent %1 にはラインファイルを一つ指定してください。</source>
        <translation>agent %1 takes one line file.</translation>
    </message>
    <message>
        <source>agent %1 には --station でステーションを指定してください。</source>
        <translation>agent %1 needs the station given with --station.</translation>
    </message>
    <message>
        <source>--accept-commands はエージェントを起動するときだけ指定できます。</source>
        <translation>--accept-commands is given only when starting the agent.</translation>
    </message>
    <message>
        <source>ライン %1 のエージェントに接続できません（動いていないか、このユーザーには使えません）。原因：%2</source>
        <translation>Cannot reach the agent of line %1 (it is not running, or this user may not use it). Reason: %2</translation>
    </message>
    <message>
        <source>ライン %1 のエージェントから答えがありませんでした。</source>
        <translation>The agent of line %1 did not answer.</translation>
    </message>
    <message>
        <source>ステーション「%1」を一時停止しました。ラインエージェントはデバイス %2 を手放しました。</source>
        <translation>Station &quot;%1&quot; is paused. The line agent has let go of device %2.</translation>
    </message>
    <message>
        <source>ステーション「%1」の監視を再開しました。ラインエージェントがデバイス %2 を使います。</source>
        <translation>Station &quot;%1&quot; is watched again. The line agent uses device %2.</translation>
    </message>
    <message>
        <source>--station は agent pause と agent resume だけに指定できます。</source>
        <translation>--station is given only to agent pause and agent resume.</translation>
    </message>
    <message>
        <source>メトリクスを %1 のポート %2 で公開できません。原因：%3</source>
        <translation>Cannot serve the metrics on %1, port %2. Reason: %3</translation>
    </message>
    <message>
        <source>メトリクスを http://%1:%2/metrics で公開します。</source>
        <translation>Serving the metrics at http://%1:%2/metrics.</translation>
    </message>
    <message>
        <source>--metrics のアドレスは IP アドレスで指定してください：%1</source>
        <translation>Give the address of --metrics as an IP address: %1</translation>
    </message>
</context>
<context>
    <name>KqctlHelp</name>
    <message>
        <source>見つかった通信ポートと、ポート番号1～3の割り当てを表示します。</source>
        <translation>Shows the ports found and what port numbers 1 to 3 open.</translation>
    </message>
    <message>
        <source>ファイルのデータをコントローラーに転送します。</source>
        <translation>Writes the file&apos;s data to the controller.</translation>
    </message>
    <message>
        <source>コントローラー内データとファイルを照合します。</source>
        <translation>Verifies the controller&apos;s data against a file.</translation>
    </message>
    <message>
        <source>ファイルの値を表示します。</source>
        <translation>Shows the file&apos;s values.</translation>
    </message>
    <message>
        <source>二つのファイルの値を照合します。</source>
        <translation>Compares the values of two files.</translation>
    </message>
    <message>
        <source>ファイルの印刷リストをPDFに出力します。</source>
        <translation>Writes the file&apos;s listing to a PDF.</translation>
    </message>
    <message>
        <source>コントローラーのバージョンを表示します。</source>
        <translation>Shows the controller&apos;s version.</translation>
    </message>
    <message>
        <source>コントローラーを通信モードまたは外部起動モードにします。</source>
        <translation>Puts the controller into communication mode or external start mode.</translation>
    </message>
    <message>
        <source>原点復帰を行います。</source>
        <translation>Returns to the home position.</translation>
    </message>
    <message>
        <source>位置No.1または位置No.2へ移動します。</source>
        <translation>Moves to position 1 or position 2.</translation>
    </message>
    <message>
        <source>アラームをリセットします。</source>
        <translation>Resets the alarm.</translation>
    </message>
    <message>
        <source>使い方: kqctl COMMAND [オプション]</source>
        <translation>Usage: kqctl COMMAND [options]</translation>
    </message>
    <message>
        <source>KQ パーツフィーダコントローラのデータの読み書き・照合・操作を行います。</source>
        <translation>Reads, writes and verifies the data of KQ parts-feeder controllers, and operates them.</translation>
    </message>
    <message>
        <source>コマンド:</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>DEV: ポート番号（1～3）、デバイスのパス、または @FILE（1行に1台）。</source>
        <translation>DEV: a port number (1 to 3), a device path, or @FILE (one controller per line).</translation>
    </message>
    <message>
        <source>     -d を繰り返すと、すべてのコントローラーで同時に実行します。</source>
        <translation>     Repeat -d to run on all the controllers at once.</translation>
    </message>
    <message>
        <source>FILE: - は標準入力（読むとき）または標準出力（-o -）です。</source>
        <translation>FILE: - is the standard input (when reading) or the standard output (-o -).</translation>
    </message>
    <message>
        <source>  0  すべて成功しました（照合は一致）。</source>
        <translation>  0  all succeeded (verification matched).</translation>
    </message>
    <message>
        <source>  1  失敗または相違がありました。出力を書き込めなかったときも同じです。</source>
        <translation>  1  a failure or a difference; also when the output could not be written.</translation>
    </message>
    <message>
        <source>  2  コマンドラインまたは指定したファイルの誤りです。何も送信していません。</source>
        <translation>  2  an error in the command line or in a given file; nothing was sent.</translation>
    </message>
    <message>
        <source>  3  デバイスを開けませんでした。</source>
        <translation>  3  a device could not be opened.</translation>
    </message>
    <message>
        <source>  130、143  Ctrl+C（SIGINT）、SIGTERM で中断しました。</source>
        <translation>  130, 143  interrupted by Ctrl+C (SIGINT) or SIGTERM.</translation>
    </message>
    <message>
        <source>各コマンドの説明: kqctl COMMAND --help</source>
        <translation>Help on each command: kqctl COMMAND --help</translation>
    </message>
    <message>
        <source>  -h, --help     この説明を表示します。</source>
        <translation>  -h, --help     Shows this help.</translation>
    </message>
    <message>
        <source>  -v, --version  バージョンを表示します。</source>
        <translation>  -v, --version  Shows the version.</translation>
    </message>
    <message>
        <source>コマンドを指定してください。</source>
        <translation>Give a command.</translation>
    </message>
    <message>
        <source>不明なオプションです：%1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>不明なコマンドです：%1</source>
        <translation>Unknown command: %1</translation>
    </message>
    <message>
        <source>
もしかして：%1</source>
        <translation>
Did you mean: %1</translation>
    </message>
    <message>
        <source>この説明を表示します。</source>
        <translation>Shows this help.</translation>
    </message>
    <message>
        <source>コントローラー：ポート番号1～3、デバイスのパス、または @FILE。繰り返し指定できます。</source>
        <translation>Controller: port number 1 to 3, a device path, or @FILE. Repeatable.</translation>
    </message>
    <message>
        <source>組み込みの模擬コントローラーを使います（DEVごとに1台）。</source>
        <translation>Use the built-in emulated controller (one for each DEV).</translation>
    </message>
    <message>
        <source>出力ファイル、または保存先のフォルダー（/で終わる名前。複数台では必ずフォルダー）。</source>
        <translation>Output file, or folder to save into (a name ending in /; always a folder for several controllers).</translation>
    </message>
    <message>
        <source>CSVの出力ファイル（1行ごとに書き込みます。- は標準出力）。</source>
        <translation>CSV output file (written line by line; - is the standard output).</translation>
    </message>
    <message>
        <source>出力ファイル。</source>
        <translation>Output file.</translation>
    </message>
    <message>
        <source>既存のファイルを置き換えます。</source>
        <translation>Replace an existing file.</translation>
    </message>
    <message>
        <source>結果をJSONで出力します。</source>
        <translation>Print the result as JSON.</translation>
    </message>
    <message>
        <source>転送後にコントローラーをリセットします。</source>
        <translation>Reset the controller after writing.</translation>
    </message>
    <message>
        <source>センサー・原点復帰の値（ブロック00、01）を扱いません。</source>
        <translation>Leave out the sensor and homing values (blocks 00 and 01).</translation>
    </message>
    <message>
        <source>センサー・原点復帰の値（ブロック00、01、回転方向を含む）も転送します。</source>
        <translation>Also write the sensor and homing values (blocks 00 and 01, with the rotation direction).</translation>
    </message>
    <message>
        <source>回転方向逆転の転送など、画面では確認を求める転送を確認なしで行います。</source>
        <translation>Write without the confirmations the window asks for, such as for a reversed rotation.</translation>
    </message>
    <message>
        <source>ポーリングごとにCSVで1行出力します（複数台では device 列が付きます）。</source>
        <translation>Print a CSV line for each poll (with a device column when there are several controllers).</translation>
    </message>
    <message>
        <source>--csv で、信号が変わったときと失敗したときだけ1行出力します。</source>
        <translation>With --csv, print a line only when a signal changes or a poll fails.</translation>
    </message>
    <message>
        <source>応答を待つ時間（ミリ秒）。既定はコマンドごとの時間（5000など）。</source>
        <translation>How long to wait for an answer (ms). Default: each command&apos;s own time, such as 5000.</translation>
    </message>
    <message>
        <source>転送の前にコントローラーのデータを読み込んで履歴に保存することをしません。</source>
        <translation>Do not read the controller&apos;s data into the history before writing.</translation>
    </message>
    <message>
        <source>この日時（2026-12-01、2026-12-01T08:00 など）からの記録だけ。</source>
        <translation>Only the entries from this time on (2026-12-01, 2026-12-01T08:00, ...).</translation>
    </message>
    <message>
        <source>新しいものからN件（既定は100。0ですべて）。</source>
        <translation>The newest N entries (default 100; 0 for all).</translation>
    </message>
    <message>
        <source>このステーションだけ。繰り返し指定できます。</source>
        <translation>Only this station. Repeatable.</translation>
    </message>
    <message>
        <source>add：ステーションのコントローラー（ポート番号、デバイスのパス、アドレス）。</source>
        <translation>add: the station&apos;s controller (port number, device path or address).</translation>
    </message>
    <message>
        <source>使い方: kqctl %1 %2 [オプション]</source>
        <translation>Usage: kqctl %1 %2 [options]</translation>
    </message>
    <message>
        <source>--timeout には1～60000のミリ秒を指定してください。</source>
        <translation>--timeout takes a time in milliseconds, 1 to 60000.</translation>
    </message>
    <message>
        <source>--limit には0以上の件数を指定してください。</source>
        <translation>--limit takes a number of entries, 0 or more.</translation>
    </message>
    <message>
        <source>--count には1以上の回数を指定してください。</source>
        <translation>--count takes a number, 1 or more.</translation>
    </message>
    <message>
        <source>%1 は --csv と一緒に指定してください。</source>
        <translation>%1 needs --csv.</translation>
    </message>
    <message>
        <source>--csv と --json は同時に指定できません。</source>
        <translation>--csv and --json cannot be used together.</translation>
    </message>
    <message>
        <source>コントローラーからデータを読み込み、表示またはファイルに保存します。フォルダーがなければ作ります。</source>
        <translation>Reads the data from controllers and shows it or saves it to a file. Creates the folder when missing.</translation>
    </message>
    <message>
        <source>入出力の8つのランプを、変化のたびに1行表示します。--csv では、ポーリングごとに時刻、8つの信号、ステータスの3バイト、失敗をCSVで1行ずつ出力します。</source>
        <translation>Shows the eight I/O lamps, a line at each change. With --csv, prints a CSV line each poll: the time, the eight signals, the three status bytes and any failure.</translation>
    </message>
    <message>
        <source>履歴に記録されたデータを、コントローラーの値として記録されたブロックだけコントローラーに転送します。</source>
        <translation>Writes data from the history back to the controller: only the blocks recorded as the controller&apos;s values.</translation>
    </message>
    <message>
        <source>センサー・原点復帰の値（ブロック00、01、回転方向を含む）も扱います（write --group と同じ値）。</source>
        <translation>Includes the sensor and homing values (blocks 00 and 01, the rotation direction among them): the values write --group sends.</translation>
    </message>
    <message>
        <source>センサー・原点復帰の値を扱いません（既定。--group がなければ同じです）。</source>
        <translation>Leaves out the sensor and homing values (the default, as without --group).</translation>
    </message>
    <message>
        <source>このデバイスの記録だけ（ポート番号、パス、リンク、アドレス、名前の一部でも可）。</source>
        <translation>Only the entries of this device (a port number, a path, a link, an address, or part of its name).</translation>
    </message>
    <message>
        <source>-d にこのラインファイルのステーション名も指定できます。</source>
        <translation>-d may also name a station of this line file.</translation>
    </message>
    <message>
        <source>N回ポーリングしたら終了します（変化がなくても1回と数えます）。</source>
        <translation>End after N polls (a poll counts whether or not anything changed).</translation>
    </message>
    <message>
        <source>ライン（ステーションとレシピ）を表示・照合・計画・書き込み・編集します。</source>
        <translation>Shows, verifies, plans, writes and edits a line (stations and recipes).</translation>
    </message>
    <message>
        <source>plan：計画を保存するファイル（JSON。- は標準出力）。</source>
        <translation>plan: the file the plan is saved to (JSON; - is standard output).</translation>
    </message>
    <message>
        <source>  4  line check、line plan：レシピとちがうステーションがあります（失敗はありません）。</source>
        <translation>  4  line check, line plan: a station differs from its recipe (and none failed).</translation>
    </message>
    <message>
        <source>agent：MQTTブローカー（mqtt://HOST[:PORT]、TLSは mqtts://HOST[:PORT]）。既定は mqtt://localhost。</source>
        <translation>agent: the MQTT broker (mqtt://HOST[:PORT], with TLS mqtts://HOST[:PORT]). Default mqtt://localhost.</translation>
    </message>
    <message>
        <source>agent：ブローカーのユーザー名。</source>
        <translation>agent: the user name at the broker.</translation>
    </message>
    <message>
        <source>agent：ブローカーのパスワードを1行目に書いたファイル。</source>
        <translation>agent: a file whose first line is the broker password.</translation>
    </message>
    <message>
        <source>agent：mqtts のブローカーの証明書を確かめるCA証明書（既定はシステムのもの）。</source>
        <translation>agent: the CA certificate that checks an mqtts broker&apos;s certificate (default: the system&apos;s).</translation>
    </message>
    <message>
        <source>agent：MQTTのクライアントID（既定は kq-agent-ライン名）。</source>
        <translation>agent: the MQTT client id (default kq-agent-LINENAME).</translation>
    </message>
    <message>
        <source>agent：トピックの先頭（既定は kq。トピックは ROOT/ライン名/...）。</source>
        <translation>agent: the start of the topics (default kq; topics are ROOT/LINENAME/...).</translation>
    </message>
    <message>
        <source>agent：入出力とアラームを読む間隔（ミリ秒、50～60000。既定は200）。</source>
        <translation>agent: how often the I/O and alarm are read (milliseconds, 50 to 60000; default 200).</translation>
    </message>
    <message>
        <source>agent：レシピと照合する間隔（30s、10m、1h など。1秒～24時間。既定は10m）。</source>
        <translation>agent: how often each station is checked against its recipe (30s, 10m, 1h ...; 1 second to 24 hours; default 10m).</translation>
    </message>
    <message>
        <source>agent：ブローカーにつながらない間にためておくイベントの数（1～100000。既定は1000）。</source>
        <translation>agent: how many events are kept while the broker cannot be reached (1 to 100000; default 1000).</translation>
    </message>
    <message>
        <source>--password-file は --user と一緒に指定してください。</source>
        <translation>Give --password-file together with --user.</translation>
    </message>
    <message>
        <source>--topic-root に + や # は使えません。空にも、/ で始めたり終えたりもできません：%1</source>
        <translation>--topic-root cannot hold + or #, be empty, or begin or end with /: %1</translation>
    </message>
    <message>
        <source>--poll には50～60000のミリ秒を指定してください。</source>
        <translation>Give --poll 50 to 60000 milliseconds.</translation>
    </message>
    <message>
        <source>--check-every には1秒～24時間を 30s、10m、1h などの形で指定してください：%1</source>
        <translation>Give --check-every 1 second to 24 hours as 30s, 10m, 1h and so on: %1</translation>
    </message>
    <message>
        <source>--queue には1～100000の数を指定してください。</source>
        <translation>Give --queue a number from 1 to 100000.</translation>
    </message>
    <message>
        <source>終了ステータス（複数台では 3、1、6、4、0 の順に悪いほう）:</source>
        <translation>Exit status (with several controllers, the worst of theirs: 3, then 1, then 6, then 4, then 0):</translation>
    </message>
    <message>
        <source>  6  line apply：計画の後に変わったため書き込まなかったステーションがあります（失敗はありません）。</source>
        <translation>  6  line apply: a station changed after the plan and was not written (and none failed).</translation>
    </message>
    <message>
        <source>apply：どれかのステーションが失敗したら（中断されたら）、書き込んだすべてのステーションを書き込み前のデータに戻します。</source>
        <translation>apply: when any station fails (or the changeover is interrupted), every station written is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>apply：書き込み後、この時間（90s、10m、1h）のうちに line confirm で確定されなければ、すべてのステーションを書き込み前のデータに戻します。--atomic を含みます。</source>
        <translation>apply: unless line confirm confirms the changeover within this time (90s, 10m, 1h), every station is rolled back to the data from before the write. Implies --atomic.</translation>
    </message>
    <message>
        <source>--confirm-within には 90s、10m、1h のように時間を指定してください（1秒～24時間）。</source>
        <translation>--confirm-within takes a duration such as 90s, 10m or 1h (1 second to 24 hours).</translation>
    </message>
    <message>
        <source>ラインのステーションを監視し続け、状態とイベントをMQTTブローカーに送ります。SIGINT、SIGTERM で終了します。pause、resume は、動いているエージェントにステーションの一時停止（ポートを手放す）と再開を頼みます。</source>
        <translation>Watches the line&apos;s stations without end and sends their state and events to an MQTT broker. Ends on SIGINT or SIGTERM. pause and resume ask the running agent to pause a station (letting go of its port) and to resume it.</translation>
    </message>
    <message>
        <source>agent：コマンドのトピック（ROOT/ライン名/command）の要求（check、apply、pause、resume）を受け付けます。</source>
        <translation>agent: act on the requests (check, apply, pause, resume) on the command topic (ROOT/LINENAME/command).</translation>
    </message>
    <message>
        <source>agent pause、resume：一時停止・再開するステーション。</source>
        <translation>agent pause, resume: the station to pause or resume.</translation>
    </message>
    <message>
        <source>  5  history verify、history report：履歴が記録されたときのままではありません。</source>
        <translation>  5  history verify, history report: the history is not as it was recorded.</translation>
    </message>
    <message>
        <source>コントローラーとやり取りしたデータの履歴を表示します。verify は、記録の署名をすべて検証し、書き換え・追加・削除・入れ替えのあった最初の記録を示します。report は、期間中の転送・書き戻し・元に戻した記録と変えた値（変更前 → 変更後）、検証の結果を監査報告書（PDF、CSV）にします。</source>
        <translation>Shows the history of the data exchanged with the controllers. verify checks every entry&apos;s signature and names the first entry changed, added, deleted or moved. report makes the audit report (PDF, CSV): the writes, restores and rollbacks of a period with the values they changed (old → new) and the verification&apos;s result.</translation>
    </message>
    <message>
        <source>report：この日時からの記録（--since と同じ形。既定は --to の30日前）。</source>
        <translation>report: the entries from this date or time on (as --since; default 30 days before --to).</translation>
    </message>
    <message>
        <source>report：この日時までの記録（日付だけならその日の終わりまで。既定は今）。</source>
        <translation>report: the entries up to this date or time (a date alone: to the end of that day; default now).</translation>
    </message>
    <message>
        <source>%1 には日付か日時を指定してください（2026-12-01、2026-12-01T08:00 など）：%2</source>
        <translation>%1 takes a date or a date and time (2026-12-01, 2026-12-01T08:00, ...): %2</translation>
    </message>
    <message>
        <source>--from が --to より後です：%1 ～ %2</source>
        <translation>--from is later than --to: %1 to %2</translation>
    </message>
    <message>
        <source>agent：Prometheus のメトリクスを http://ADDRESS:PORT/metrics で公開します（ADDRESS の既定は 127.0.0.1。PORT が0なら空いているポート）。</source>
        <translation>agent: serve Prometheus metrics at http://ADDRESS:PORT/metrics (ADDRESS defaults to 127.0.0.1; PORT 0 takes a free port).</translation>
    </message>
    <message>
        <source>--metrics には [アドレス:]ポート（0～65535）を指定してください：%1</source>
        <translation>Give --metrics as [ADDRESS:]PORT (0 to 65535): %1</translation>
    </message>
    <message>
        <source>この操作の記録だけ：read、write、verify、snapshot、restore、rollback、approve。</source>
        <translation>Only the entries of this operation: read, write, verify, snapshot, restore, rollback, approve.</translation>
    </message>
    <message>
        <source>履歴に記録する作業者の名前（既定は ZOZAVADO_OPERATOR、なければログイン名）。</source>
        <translation>The operator&apos;s name recorded in the history (default: ZOZAVADO_OPERATOR, else the login name).</translation>
    </message>
    <message>
        <source>履歴に記録する理由。ZOZAVADO_REQUIRE_REASON=1 または /etc/zozavado/policy.conf で必須になります（approve では常に必須）。</source>
        <translation>The reason recorded in the history. Required with ZOZAVADO_REQUIRE_REASON=1 or /etc/zozavado/policy.conf (always for approve).</translation>
    </message>
    <message>
        <source>この作業者の記録だけ（名前全体）。</source>
        <translation>Only the entries of this operator (the whole name).</translation>
    </message>
    <message>
        <source>--op には read、write、verify、snapshot、restore、rollback、approve のどれかを指定してください：%1</source>
        <translation>--op takes read, write, verify, snapshot, restore, rollback or approve: %1</translation>
    </message>
    <message>
        <source>--operator には作業者の名前を指定してください。</source>
        <translation>--operator takes the operator&apos;s name.</translation>
    </message>
</context>
<context>
    <name>KqctlLine</name>
    <message>
        <source>レシピ %1 と一致しています。</source>
        <translation>Matches recipe %1.</translation>
    </message>
    <message>
        <source>レシピ</source>
        <translation>recipe</translation>
    </message>
    <message>
        <source>コントローラー</source>
        <translation>controller</translation>
    </message>
    <message>
        <source>ライン %1 にステーション「%2」はありません。</source>
        <translation>Line %1 has no station &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>ライン %1 にステーションがありません。</source>
        <translation>Line %1 has no stations.</translation>
    </message>
    <message>
        <source>  レシピ：%1</source>
        <translation>  Recipe: %1</translation>
    </message>
    <message>
        <source>ライン %1 にステーションはありません。</source>
        <translation>Line %1 has no stations.</translation>
    </message>
    <message>
        <source>line add LINE.kqline NAME -d DEV RECIPE.kqd の形で指定してください。</source>
        <translation>Write it as: line add LINE.kqline NAME -d DEV RECIPE.kqd</translation>
    </message>
    <message>
        <source>ステーション名に使えない文字があります：%1</source>
        <translation>The station name has a character that cannot be used: %1</translation>
    </message>
    <message>
        <source>レシピ %1 を読めません：%2</source>
        <translation>Cannot read recipe %1: %2</translation>
    </message>
    <message>
        <source>ライン %1 にはステーション「%2」が既にあります。</source>
        <translation>Line %1 already has a station &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>ラインファイル %1 に保存できませんでした。原因：%2</source>
        <translation>Could not save line file %1. Cause: %2</translation>
    </message>
    <message>
        <source>ステーション「%1」を %2 に追加しました。</source>
        <translation>Station &quot;%1&quot; added to %2.</translation>
    </message>
    <message>
        <source>取り除くステーションの名前を一つ指定してください。</source>
        <translation>Give the name of one station to remove.</translation>
    </message>
    <message>
        <source>ステーション「%1」を %2 から取り除きました。</source>
        <translation>Station &quot;%1&quot; removed from %2.</translation>
    </message>
    <message>
        <source>余分な引数があります：%1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>ライン %1 に追加できません。%2</source>
        <translation>Cannot add to the line %1. %2</translation>
    </message>
    <message>
        <source>レシピ %1 と一致しています。送信するものはありません。</source>
        <translation>Matches recipe %1. Nothing to send.</translation>
    </message>
    <message>
        <source>  送信するブロック：%1</source>
        <translation>  Blocks to send: %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 は line plan だけに指定できます。</source>
        <translation>%1 is taken by line plan only.</translation>
    </message>
    <message>
        <source>-o - と --json は同時に指定できません。</source>
        <translation>-o - and --json cannot be used together.</translation>
    </message>
    <message>
        <source>計画でレシピと一致していたため、何も送信していません。</source>
        <translation>The plan found it holding its recipe: nothing was sent.</translation>
    </message>
    <message>
        <source>計画で「%1」だったため、何も送信していません。</source>
        <translation>The plan found it “%1”: nothing was sent.</translation>
    </message>
    <message>
        <source>計画ファイルは計画のとおりに書き込みます。--station、--group、-o は指定できません。</source>
        <translation>A plan file is written as planned: --station, --group and -o cannot be given.</translation>
    </message>
    <message>
        <source>計画ファイル %1 にステーションがありません。</source>
        <translation>The plan file %1 has no stations.</translation>
    </message>
    <message>
        <source>%1 は line apply だけに指定できます。</source>
        <translation>%1 is taken by line apply only.</translation>
    </message>
    <message>
        <source>kqctl: 確定待ちの切り替えを履歴に記録できないため、書き込み前のデータに戻します。原因：%1</source>
        <translation>kqctl: the changeover cannot be kept in the history to wait for its confirmation, so it is rolled back. Cause: %1</translation>
    </message>
    <message>
        <source>切り替え %1 を書き込みました。%2 までに kqctl line confirm %3 で確定してください。確定されなければ書き込み前のデータに戻します。</source>
        <translation>Changeover %1 written. Confirm it with kqctl line confirm %3 by %2; unless confirmed, it is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>  %1（%2）：%3</source>
        <translation>  %1 (%2): %3</translation>
    </message>
    <message>
        <source>kqctl: 履歴に記録できませんでした。原因：%1</source>
        <translation>kqctl: could not record in the history. Cause: %1</translation>
    </message>
    <message>
        <source>確定しました。</source>
        <translation>Confirmed.</translation>
    </message>
    <message>
        <source>履歴を読めません。原因：%1</source>
        <translation>Cannot read the history. Cause: %1</translation>
    </message>
    <message>
        <source>kqctl: 切り替え %1 は期限（%2）までに確定されなかったため、書き込み前のデータに戻します。</source>
        <translation>kqctl: changeover %1 was not confirmed by its deadline (%2), so it is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>確定待ちの切り替えがあります（%1、期限 %2）。kqctl line confirm %3 で確定するか、期限を過ぎて書き込み前のデータに戻るのを待ってください。</source>
        <translation>A changeover waits for its confirmation (%1, deadline %2). Confirm it with kqctl line confirm %3, or wait until it is rolled back after its deadline.</translation>
    </message>
    <message>
        <source>書き込み前のデータに戻せなかったステーションがあるため、中止します。</source>
        <translation>A station could not be rolled back to the data from before the write, so nothing more is done.</translation>
    </message>
    <message>
        <source>履歴に記録できませんでした。原因：%1</source>
        <translation>Could not record in the history. Cause: %1</translation>
    </message>
    <message>
        <source>ライン %1 に確定待ちの切り替えはありません。</source>
        <translation>Line %1 has no changeover waiting for its confirmation.</translation>
    </message>
    <message>
        <source>切り替え %1 を確定しました。</source>
        <translation>Changeover %1 confirmed.</translation>
    </message>
    <message>
        <source>計画ファイル %1 はラインファイルを記録していないため、--confirm-within を指定できません。</source>
        <translation>The plan file %1 records no line file: --confirm-within cannot be given with it.</translation>
    </message>
    <message>
        <source>承認できないレシピがあります。何も承認していません。</source>
        <translation>Some recipes cannot be approved. Nothing was approved.</translation>
    </message>
    <message>
        <source>承認ファイル %1 に保存できませんでした。原因：%2</source>
        <translation>The approvals could not be saved to %1. Reason: %2</translation>
    </message>
    <message>
        <source>%1：%2  SHA-256 %3  %4</source>
        <translation>%1: %2  SHA-256 %3  %4</translation>
    </message>
    <message>
        <source>line の後には show、check、plan、apply、confirm、approve、add、remove のどれかとラインファイルを指定してください。</source>
        <translation>line takes show, check, plan, apply, confirm, approve, add or remove, and a line file.</translation>
    </message>
    <message>
        <source>line の後には show、check、plan、apply、confirm、approve、add、remove のどれかを指定してください：%1</source>
        <translation>line takes show, check, plan, apply, confirm, approve, add or remove: %1</translation>
    </message>
    <message>
        <source>kqctl: 切り替え %1 は書き込みの途中で終わっていたため、書き込み前のデータに戻します。</source>
        <translation>kqctl: changeover %1 ended partway through its write, so it is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>kqctl: 切り替え %1 は書き込み前のデータに戻す途中で終わっていたため、もう一度戻します。</source>
        <translation>kqctl: changeover %1 ended partway through its rollback, so it is rolled back again.</translation>
    </message>
</context>
<context>
    <name>KqdFile</name>
    <message>
        <source>ＫＱデータファイルの項目が足りません。</source>
        <translation>The KQ data file has too few items.</translation>
    </message>
    <message>
        <source>ＫＱデータファイルではありません（NUL 文字を含む）。</source>
        <translation>Not a KQ data file (it holds a NUL character).</translation>
    </message>
    <message>
        <source>Shift_JIS (CP932) の変換が使えません。</source>
        <translation>The Shift_JIS (CP932) conversion is not available.</translation>
    </message>
    <message>
        <source>ＫＱデータファイルではありません（Shift_JIS でない文字を含む）。</source>
        <translation>Not a KQ data file (it holds characters that are not Shift_JIS).</translation>
    </message>
    <message>
        <source>通常のファイルではありません。</source>
        <translation>Not a regular file.</translation>
    </message>
    <message>
        <source>「%1」の値が保存できる範囲を超えています。</source>
        <translation>The value of &quot;%1&quot; is out of the range that can be saved.</translation>
    </message>
    <message>
        <source>ファイル名「%1」をＫＱデータファイルに書き込めません（使えない文字を含んでいます）。</source>
        <translation>The file name &quot;%1&quot; cannot be written into a KQ data file (it holds characters that cannot be used).</translation>
    </message>
    <message>
        <source>データが大きすぎて保存できません。</source>
        <translation>The data is too large to save.</translation>
    </message>
    <message>
        <source>ファイル名が長すぎます。ファイル名を短くしてください。</source>
        <translation>The file name is too long. Use a shorter name.</translation>
    </message>
</context>
<context>
    <name>Line</name>
    <message>
        <source>ラインファイルではありません：%1</source>
        <translation>Not a line file: %1</translation>
    </message>
    <message>
        <source>ラインファイルが見つかりません：%1</source>
        <translation>Line file not found: %1</translation>
    </message>
    <message>
        <source>ラインファイル %1 を読めません。原因：%2</source>
        <translation>Cannot read line file %1. Cause: %2</translation>
    </message>
    <message>
        <source>ラインファイル %1 が大きすぎます（1 MiB まで）。</source>
        <translation>Line file %1 is too large (1 MiB at most).</translation>
    </message>
    <message>
        <source>ラインファイル %1 は UTF-8 のテキストではありません。</source>
        <translation>Line file %1 is not UTF-8 text.</translation>
    </message>
    <message>
        <source>全数確認の結果</source>
        <translation>Check of all stations</translation>
    </message>
    <message>
        <source>書き込みの結果</source>
        <translation>Changeover</translation>
    </message>
    <message>
        <source>ステーション</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>デバイス</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>レシピ</source>
        <translation>Recipe</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>アラーム</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>時刻</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>ライン報告書&#x3000;</source>
        <translation>Line report: </translation>
    </message>
    <message>
        <source>ラインファイル：%1</source>
        <translation>Line file: %1</translation>
    </message>
    <message>
        <source>日時：%1&#x3000;ステーション数：%2</source>
        <translation>Date: %1   Stations: %2</translation>
    </message>
    <message>
        <source>レシピ %1 を読めません：%2</source>
        <translation>Cannot read recipe %1: %2</translation>
    </message>
    <message>
        <source>  レシピ：%1</source>
        <translation>  Recipe: %1</translation>
    </message>
    <message>
        <source>読み戻したデータがレシピとちがいます：</source>
        <translation>The data read back differs from the recipe: </translation>
    </message>
    <message>
        <source>このステーションには何も書き込んでいません。</source>
        <translation>Nothing was written to this station.</translation>
    </message>
    <message>
        <source>書き込み前のデータに戻しました（読み戻して一致）。</source>
        <translation>Rolled back to the data from before the write (read back and matched).</translation>
    </message>
    <message>
        <source>書き込み前のデータに戻しましたが、読み戻して一致しませんでした。</source>
        <translation>Rolled back to the data from before the write, but it did not match when read back.</translation>
    </message>
    <message>
        <source>書き込み前のデータに戻しましたが、読み戻せませんでした。</source>
        <translation>Rolled back to the data from before the write, but it could not be read back.</translation>
    </message>
    <message>
        <source>書き込み前のデータに戻せませんでした。</source>
        <translation>Could not roll back to the data from before the write.</translation>
    </message>
    <message>
        <source>このステーションには何も送信していません。</source>
        <translation>Nothing was sent to this station.</translation>
    </message>
    <message>
        <source>レシピ %1 を書き込み、読み戻して一致しました。</source>
        <translation>Recipe %1 written, read back and matched.</translation>
    </message>
    <message>
        <source>コントローラーをリセットしました</source>
        <translation>The controller was reset</translation>
    </message>
    <message>
        <source>ステーション「%1」と「%2」が同じデバイスです：%3</source>
        <translation>Stations &quot;%1&quot; and &quot;%2&quot; are on the same device: %3</translation>
    </message>
    <message>
        <source>%1行目：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>書いたとおりに読み戻せません。</source>
        <translation>It would not read back as written.</translation>
    </message>
    <message>
        <source>ステーション名</source>
        <translation>Station name</translation>
    </message>
    <message>
        <source>%1が空です。</source>
        <translation>%1 is empty.</translation>
    </message>
    <message>
        <source>%1に改行や制御文字は使えません：%2</source>
        <translation>%1 cannot contain a line break or a control character: %2</translation>
    </message>
    <message>
        <source>%1の前後に空白は使えません：「%2」</source>
        <translation>%1 cannot begin or end with a blank: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>ステーション「%1」：%2</source>
        <translation>Station &quot;%1&quot;: %2</translation>
    </message>
    <message numerus="yes">
        <source>一つのラインのステーションは %n までです。</source>
        <translation>
            <numerusform>A line holds at most %n station.</numerusform>
            <numerusform>A line holds at most %n stations.</numerusform>
        </translation>
    </message>
    <message>
        <source>ステーション「%1」に %2 がありません。</source>
        <translation>Station &quot;%1&quot; has no %2.</translation>
    </message>
    <message>
        <source>ステーション名の「]」がありません。</source>
        <translation>The station name has no closing &quot;]&quot;.</translation>
    </message>
    <message>
        <source>ステーション名が空です。</source>
        <translation>The station name is empty.</translation>
    </message>
    <message>
        <source>ステーション「%1」が二つあります。</source>
        <translation>Station &quot;%1&quot; appears twice.</translation>
    </message>
    <message>
        <source>「キー = 値」でも「[ステーション名]」でもありません：%1</source>
        <translation>Neither &quot;key = value&quot; nor &quot;[station name]&quot;: %1</translation>
    </message>
    <message>
        <source>%1 の前に「[ステーション名]」がありません。</source>
        <translation>%1 comes before any &quot;[station name]&quot;.</translation>
    </message>
    <message>
        <source>不明なキーです：%1（device と recipe だけです）</source>
        <translation>Unknown key: %1 (only device and recipe are allowed)</translation>
    </message>
    <message>
        <source>%1 が二度あります。</source>
        <translation>%1 is given twice.</translation>
    </message>
    <message>
        <source>%1 の値が空です。</source>
        <translation>%1 has no value.</translation>
    </message>
    <message>
        <source>ラインファイル %1 の %2行目：%3</source>
        <translation>Line file %1, line %2: %3</translation>
    </message>
    <message>
        <source>KQ パーツフィーダコントローラのライン（ステーションごとに device と recipe）</source>
        <translation>A line of KQ parts-feeder controllers (a device and a recipe for each station)</translation>
    </message>
    <message>
        <source>コントローラーのデータが計画の後に変わりました。</source>
        <translation>The controller&apos;s data changed after the plan.</translation>
    </message>
    <message>
        <source>レシピ %1 が計画の後に変わりました。</source>
        <translation>The recipe %1 changed after the plan.</translation>
    </message>
    <message>
        <source>レシピと一致しているため、何も書き込んでいません。</source>
        <translation>It holds its recipe already: nothing was written.</translation>
    </message>
    <message>
        <source>他のステーションのレシピが書き込めないため、何も送信していません。</source>
        <translation>Another station&apos;s recipe cannot be written, so nothing was sent.</translation>
    </message>
    <message>
        <source>他のステーションが失敗したため、書き込み前のデータに戻しました。</source>
        <translation>Another station failed, so this one was rolled back to the data from before the write. </translation>
    </message>
    <message>
        <source>切り替えが中断されたため、書き込み前のデータに戻しました。</source>
        <translation>The changeover was interrupted, so this station was rolled back to the data from before the write. </translation>
    </message>
    <message>
        <source>期限までに確定されなかったため、書き込み前のデータに戻しました。</source>
        <translation>Not confirmed by the deadline, so this station was rolled back to the data from before the write. </translation>
    </message>
    <message>
        <source>読み戻して一致しました。</source>
        <translation>Read back and matched.</translation>
    </message>
    <message>
        <source>読み戻して一致しませんでした。</source>
        <translation>It did not match when read back.</translation>
    </message>
    <message>
        <source>読み戻せませんでした。</source>
        <translation>It could not be read back.</translation>
    </message>
    <message>
        <source>他のステーションが失敗しましたが、書き込み前のデータに戻せませんでした。</source>
        <translation>Another station failed, but this one could not be rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>切り替えが中断されましたが、書き込み前のデータに戻せませんでした。</source>
        <translation>The changeover was interrupted, but this station could not be rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>期限までに確定されませんでしたが、書き込み前のデータに戻せませんでした。</source>
        <translation>Not confirmed by the deadline, but this station could not be rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>承認ファイル %1 を読めません。</source>
        <translation>The approvals file %1 cannot be read.</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1が %2 に承認</source>
        <translation>approved by %1 on %2</translation>
    </message>
    <message>
        <source>ステーション %1 のレシピ %2 は承認されていません。</source>
        <translation>The recipe %2 of station %1 is not approved.</translation>
    </message>
    <message>
        <source>ステーション %1 で承認されたレシピは %2 です（%3）。レシピ %4 は承認されていません。</source>
        <translation>The recipe approved for station %1 is %2 (%3). The recipe %4 is not approved.</translation>
    </message>
    <message>
        <source>レシピ %1 は承認の後に変わりました（%2）。承認し直してください。</source>
        <translation>The recipe %1 changed after its approval (%2). Approve it again.</translation>
    </message>
    <message>
        <source>レシピ %1 は %2 自身が承認しました（%3）。承認者と書き込み者を分ける設定のため、ほかの作業者が書き込んでください。</source>
        <translation>The recipe %1 was approved by %2 (%3). Approver and writer are kept apart: another operator must write it.</translation>
    </message>
    <message>
        <source>レシピ %1 を読めません。</source>
        <translation>The recipe %1 cannot be read.</translation>
    </message>
    <message>
        <source>作業者：%1（%2）</source>
        <translation>Operator: %1 (%2)</translation>
    </message>
    <message>
        <source>&#x3000;理由：%1</source>
        <translation>  Reason: %1</translation>
    </message>
    <message>
        <source>切り替え %1 を履歴に記録できませんでした。書き込みの途中でプログラムが終わると、書き込み前のデータに戻せません。<byte value="xd"/>
原因：%2</source>
        <translation>Changeover %1 could not be recorded in the history. If the program ends partway through the write, the data from before the write cannot be restored.<byte value="xd"/>
Cause: %2</translation>
    </message>
</context>
<context>
    <name>LineOutcome</name>
    <message>
        <source>未確認</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>確認中</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>書き込み中</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>相違</source>
        <translation>Differs</translation>
    </message>
    <message>
        <source>アラーム</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>応答なし</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>書き込み済み</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>元に戻しました</source>
        <translation>Rolled back</translation>
    </message>
    <message>
        <source>戻せません</source>
        <translation>Rollback failed</translation>
    </message>
    <message>
        <source>書き込みなし</source>
        <translation>Not written</translation>
    </message>
    <message>
        <source>書き込めません</source>
        <translation>Cannot be written</translation>
    </message>
    <message>
        <source>計画が古い</source>
        <translation>Plan stale</translation>
    </message>
</context>
<context>
    <name>LinePlan</name>
    <message>
        <source>計画ファイル %1 は大きすぎます。</source>
        <translation>The plan file %1 is too large.</translation>
    </message>
    <message>
        <source>計画ファイル %1 を JSON として読めません（%2 バイト目）：%3</source>
        <translation>The plan file %1 is not JSON (byte %2): %3</translation>
    </message>
    <message>
        <source>%1 は計画ファイルではありません（&quot;format&quot;: &quot;kqctl-plan&quot; がありません）。</source>
        <translation>%1 is not a plan file (it has no &quot;format&quot;: &quot;kqctl-plan&quot;).</translation>
    </message>
    <message>
        <source>計画ファイル %1 の版（%2）には対応していません。対応している版は %3 です。</source>
        <translation>The plan file %1 is of version %2, which is not supported. The supported version is %3.</translation>
    </message>
    <message>
        <source>計画ファイル %1 の %2 がないか、正しくありません。</source>
        <translation>In the plan file %1, %2 is missing or wrong.</translation>
    </message>
    <message>
        <source>計画ファイル %1 を読めません：%2</source>
        <translation>Cannot read the plan file %1: %2</translation>
    </message>
</context>
<context>
    <name>LineWatch</name>
    <message>
        <source>(空)</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>アラーム発生</source>
        <translation>Alarm raised</translation>
    </message>
    <message>
        <source>アラーム発生 %1</source>
        <translation>Alarm raised %1</translation>
    </message>
    <message>
        <source>アラーム解除</source>
        <translation>Alarm cleared</translation>
    </message>
    <message>
        <source>レシピとの相違を検出：%1</source>
        <translation>Differs from the recipe: %1</translation>
    </message>
    <message>
        <source>レシピと一致しました</source>
        <translation>Matches the recipe again</translation>
    </message>
    <message>
        <source>確認できませんでした：%1</source>
        <translation>Could not be checked: %1</translation>
    </message>
    <message>
        <source>応答がありません：%1</source>
        <translation>No answer: %1</translation>
    </message>
    <message>
        <source>応答が戻りました</source>
        <translation>Answers again</translation>
    </message>
    <message numerus="yes">
        <source>ブローカー不在の間に %n 件のイベントが失われました</source>
        <translation>
            <numerusform>%n event was lost while the broker was away</numerusform>
            <numerusform>%n events were lost while the broker was away</numerusform>
        </translation>
    </message>
    <message>
        <source>保存したパスワード %1 を削除できません。</source>
        <translation>The kept password %1 cannot be removed.</translation>
    </message>
    <message>
        <source>パスワードを %1 に保存できません。%2</source>
        <translation>The password cannot be kept in %1. %2</translation>
    </message>
</context>
<context>
    <name>NetworkPort</name>
    <message>
        <source>接続の途中です。</source>
        <translation>Still connecting.</translation>
    </message>
    <message>
        <source>接続を拒否されました。</source>
        <translation>The connection was refused.</translation>
    </message>
    <message>
        <source>ホストが見つかりません。</source>
        <translation>Host not found.</translation>
    </message>
    <message>
        <source>サーバーが接続を閉じました。</source>
        <translation>The server closed the connection.</translation>
    </message>
    <message>
        <source>サーバーが送信データを受け取りません。</source>
        <translation>The server does not accept the data sent.</translation>
    </message>
    <message>
        <source>接続の途中で閉じられました。</source>
        <translation>The connection closed while connecting.</translation>
    </message>
    <message>
        <source>ネットワークの通信でエラーが発生しました。</source>
        <translation>A network error occurred.</translation>
    </message>
    <message numerus="yes">
        <source>%n 秒以内に Telnet（RFC 2217）の応答がありません。</source>
        <translation>
            <numerusform>No Telnet (RFC 2217) answer within %n second.</numerusform>
            <numerusform>No Telnet (RFC 2217) answer within %n seconds.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 秒以内に接続できませんでした。</source>
        <translation>
            <numerusform>Could not connect within %n second.</numerusform>
            <numerusform>Could not connect within %n seconds.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PortList</name>
    <message>
        <source>このコンピューターにはシリアルデバイスが見つかりません。</source>
        <translation>No serial devices were found on this computer.</translation>
    </message>
    <message>
        <source>このコンピューターにあるシリアルデバイス：</source>
        <translation>Serial devices on this computer:</translation>
    </message>
    <message>
        <source>&#x3000;%1</source>
        <translation>  %1</translation>
    </message>
    <message>
        <source>オプションの「通信」で通信ポートに割り当ててください。</source>
        <translation>Assign one to a port in the options&apos; &quot;Port&quot; tab.</translation>
    </message>
    <message>
        <source>このどれかを -d で指定してください。</source>
        <translation>Name one of them with -d.</translation>
    </message>
</context>
<context>
    <name>Protocol</name>
    <message>
        <source>エラーなし</source>
        <translation>No error</translation>
    </message>
    <message>
        <source>通信コマンドエラー</source>
        <translation>Command error</translation>
    </message>
    <message>
        <source>通信データの数値不適当</source>
        <translation>Invalid data value</translation>
    </message>
    <message>
        <source>通信データ長エラー</source>
        <translation>Data length error</translation>
    </message>
    <message>
        <source>EEPROM読み取りエラー</source>
        <translation>EEPROM read error</translation>
    </message>
    <message>
        <source>EEPROM書き込みエラー</source>
        <translation>EEPROM write error</translation>
    </message>
    <message>
        <source>速度指令データ不適当</source>
        <translation>Invalid speed data</translation>
    </message>
    <message>
        <source>加速度指令データ不適当</source>
        <translation>Invalid acceleration data</translation>
    </message>
    <message>
        <source>移動指令値が許容長さを越えている</source>
        <translation>Move exceeds the allowed length</translation>
    </message>
    <message>
        <source>停止位置でセンサが作動</source>
        <translation>Sensor active at the stop position</translation>
    </message>
    <message>
        <source>掃出パルス数不一致</source>
        <translation>Sweep pulse count mismatch</translation>
    </message>
    <message>
        <source>センサ断線</source>
        <translation>Sensor wire broken</translation>
    </message>
    <message>
        <source>通信タイムアウトエラー！</source>
        <translation>Communication time-out error!</translation>
    </message>
    <message>
        <source>以下の項目を確認してください。</source>
        <translation>Check the following.</translation>
    </message>
    <message>
        <source>１．コントローラーの電源が入っていますか？</source>
        <translation>1. Is the controller switched on?</translation>
    </message>
    <message>
        <source>２．通信ケーブルが接続されていますか？</source>
        <translation>2. Is the communication cable connected?</translation>
    </message>
    <message>
        <source>受信データ長が異常です！</source>
        <translation>The received data length is wrong!</translation>
    </message>
    <message>
        <source>受信データ長が異常！</source>
        <translation>Received data length wrong!</translation>
    </message>
    <message>
        <source>エラーが発生しました！</source>
        <translation>An error occurred!</translation>
    </message>
    <message>
        <source>通信ポート%1（%2）を開けませんでした。</source>
        <translation>Could not open port %1 (%2).</translation>
    </message>
    <message>
        <source>通信ポート（%1）を開けませんでした。</source>
        <translation>Could not open the port (%1).</translation>
    </message>
    <message>
        <source>デバイスが見つかりません。ケーブルと通信ポートの設定を確認してください。</source>
        <translation>Device not found. Check the cable and the port settings.</translation>
    </message>
    <message>
        <source>デバイスは他のプログラムが使用中です。</source>
        <translation>The device is in use by another program.</translation>
    </message>
    <message>
        <source>デバイスを使用する権限がありません。</source>
        <translation>No permission to use the device.</translation>
    </message>
    <message>
        <source>dialout など</source>
        <translation>dialout or similar</translation>
    </message>
    <message>
        <source>このユーザーをデバイスを所有するグループ（%1）に加えてから、ログインし直してください。</source>
        <translation>Add this user to the group that owns the device (%1), then log in again.</translation>
    </message>
    <message>
        <source>原因は不明です。</source>
        <translation>The cause is unknown.</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Cause: %1</translation>
    </message>
    <message>
        <source>デバイスが見つかりません。ケーブルと -d で指定したデバイスを確認してください（kqctl ports で通信ポートの一覧を表示します）。</source>
        <translation>Device not found. Check the cable and the device given with -d (kqctl ports lists the ports).</translation>
    </message>
    <message>
        <source>どのグループにもこのデバイスを使う権限がありません。管理者にアクセス権を設定してもらってください（udev の規則でグループ dialout などに読み書きを許可し、そのグループにこのユーザーを加える）。</source>
        <translation>No group may use this device. Ask the administrator to grant access (a udev rule that lets a group such as dialout read and write it, and this user added to that group).</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>このコントローラーのバージョンは、%1です。</source>
        <translation>This controller&apos;s version is %1.</translation>
    </message>
    <message>
        <source>コントローラーのバージョン情報がありません。</source>
        <translation>The controller has no version information.</translation>
    </message>
    <message>
        <source>コントローラのバージョン情報がありません。</source>
        <translation>The controller has no version information.</translation>
    </message>
    <message>
        <source>コントローラのバージョン情報の収得に失敗しました。</source>
        <translation>Could not get the controller&apos;s version information.</translation>
    </message>
    <message>
        <source>リセットボタンを押してアラームが解除できないときは、一度電源を切ってから再投入してください。</source>
        <translation>If the reset button does not clear the alarm, switch the power off and on again.</translation>
    </message>
    <message>
        <source>エラーが発生しました。</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <source>リセットボタンを押し、アラームを解除してください。</source>
        <translation>Press the reset button to clear the alarm.</translation>
    </message>
    <message>
        <source>リセット後アラームランプが消えないときは、電源を一度切ってから再度電源を投入してください。</source>
        <translation>If the alarm lamp stays on after the reset, switch the power off and on again.</translation>
    </message>
    <message>
        <source>このコントローラのﾊﾞｰｼﾞｮﾝ情報がありませんでした。</source>
        <translation>This controller had no version information.</translation>
    </message>
    <message>
        <source>読み込み</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>転送前の保存</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>転送</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>読み戻し</source>
        <translation>Read-back</translation>
    </message>
    <message>
        <source>ロールバック</source>
        <translation>Rollback</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>%1 は読み取り専用のファイルシステムにあります。書き込めるようにマウントし直すか、別の場所を使ってください。</source>
        <translation>%1 is on a read-only file system. Mount it writable again, or use another place.</translation>
    </message>
    <message>
        <source>ファイル %1 は読み取り専用です。ファイルに書き込みの権限を与えてください。</source>
        <translation>The file %1 is read-only. Give write permission on the file.</translation>
    </message>
    <message>
        <source>フォルダー %1 に書き込めません（読み取り専用）。フォルダーに書き込みの権限を与えてください。</source>
        <translation>The folder %1 cannot be written to (read-only). Give write permission on the folder.</translation>
    </message>
    <message>
        <source>アクセスが許可されていません。ファイルやデバイスの権限を確認してください。</source>
        <translation>Access is not permitted. Check the permissions of the file or device.</translation>
    </message>
    <message>
        <source>ファイルまたはフォルダーが見つかりません。名前と場所を確認してください。</source>
        <translation>The file or folder is not there. Check the name and the place.</translation>
    </message>
    <message>
        <source>同じ名前のものが既にあります。</source>
        <translation>Something with the same name already exists.</translation>
    </message>
    <message>
        <source>読み取り専用のファイルシステムです。書き込める場所を選んでください。</source>
        <translation>The file system is read-only. Choose a place that can be written to.</translation>
    </message>
    <message>
        <source>ディスクの空き容量がありません。空き容量を確保してください。</source>
        <translation>The disk is full. Free some space on it.</translation>
    </message>
    <message>
        <source>ディスクの使用量の上限に達しています。不要なファイルを削除してください。</source>
        <translation>The disk quota is used up. Delete files you no longer need.</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます。</source>
        <translation>The file is too large.</translation>
    </message>
    <message>
        <source>名前が長すぎます。短い名前にしてください。</source>
        <translation>The name is too long. Use a shorter name.</translation>
    </message>
    <message>
        <source>フォルダーではないものが途中にあります。場所を確認してください。</source>
        <translation>Part of the path is not a folder. Check the place.</translation>
    </message>
    <message>
        <source>フォルダーです。ファイルの名前を指定してください。</source>
        <translation>This is a folder. Give the name of a file.</translation>
    </message>
    <message>
        <source>シンボリックリンクが多すぎるか、循環しています。リンクの先を確認してください。</source>
        <translation>Too many symbolic links, or links that point round in a circle. Check where the links lead.</translation>
    </message>
    <message>
        <source>フォルダーの中の数が上限に達しています。</source>
        <translation>The folder holds too many entries.</translation>
    </message>
    <message>
        <source>フォルダーが空ではありません。</source>
        <translation>The folder is not empty.</translation>
    </message>
    <message>
        <source>別のファイルシステムへは移せません。</source>
        <translation>It cannot be moved to another file system.</translation>
    </message>
    <message>
        <source>使用中です。ほかのプログラムが終わってからやり直してください。</source>
        <translation>It is in use. Try again once the other program has finished.</translation>
    </message>
    <message>
        <source>開いているファイルが多すぎます。ほかのプログラムを終了してからやり直してください。</source>
        <translation>Too many files are open. Close other programs and try again.</translation>
    </message>
    <message>
        <source>メモリーが足りません。ほかのプログラムを終了してからやり直してください。</source>
        <translation>Not enough memory. Close other programs and try again.</translation>
    </message>
    <message>
        <source>入出力エラーが発生しました。ディスクやデバイスの接続を確認してください。</source>
        <translation>An input/output error occurred. Check the disk or the device and its connection.</translation>
    </message>
    <message>
        <source>デバイスがありません。接続を確認してください。</source>
        <translation>The device is not there. Check its connection.</translation>
    </message>
    <message>
        <source>シリアルポートとして使えないデバイスです。デバイスの名前を確認してください。</source>
        <translation>This device cannot be used as a serial port. Check the device name.</translation>
    </message>
    <message>
        <source>出力先が閉じられました。</source>
        <translation>The output was closed.</translation>
    </message>
    <message>
        <source>時間内に応答がありません。</source>
        <translation>No answer in time.</translation>
    </message>
    <message>
        <source>接続を拒否されました。</source>
        <translation>The connection was refused.</translation>
    </message>
    <message>
        <source>相手が接続を切りました。</source>
        <translation>The other end closed the connection.</translation>
    </message>
    <message>
        <source>ネットワークに到達できません。接続と設定を確認してください。</source>
        <translation>The network cannot be reached. Check the connection and the settings.</translation>
    </message>
    <message>
        <source>システムが受け付けない設定です。</source>
        <translation>The system does not accept this setting.</translation>
    </message>
    <message>
        <source>システムエラーが発生しました（%1、エラー番号 %2）。</source>
        <translation>A system error occurred (%1, error number %2).</translation>
    </message>
    <message>
        <source>システムエラーが発生しました。</source>
        <translation>A system error occurred.</translation>
    </message>
    <message>
        <source>ファイルを読み込めません。</source>
        <translation>The file cannot be read.</translation>
    </message>
    <message>
        <source>ファイルに書き込めません。ディスクの空き容量と権限を確認してください。</source>
        <translation>The file cannot be written. Check the free disk space and the permissions.</translation>
    </message>
    <message>
        <source>ファイルの操作中に重大なエラーが発生しました。</source>
        <translation>A serious error occurred while working on the file.</translation>
    </message>
    <message>
        <source>システムの資源（ディスクの空き容量やメモリー）が足りません。</source>
        <translation>The system is short of resources (disk space or memory).</translation>
    </message>
    <message>
        <source>ファイルを開けません。名前と権限を確認してください。</source>
        <translation>The file cannot be opened. Check the name and the permissions.</translation>
    </message>
    <message>
        <source>操作が取り消されました。</source>
        <translation>The operation was cancelled.</translation>
    </message>
    <message>
        <source>時間内に終わりませんでした。</source>
        <translation>It did not finish in time.</translation>
    </message>
    <message>
        <source>ファイルを削除できません。</source>
        <translation>The file cannot be deleted.</translation>
    </message>
    <message>
        <source>ファイルを置き換えられません。フォルダーの権限を確認してください。</source>
        <translation>The file cannot be replaced. Check the permissions of the folder.</translation>
    </message>
    <message>
        <source>ファイルの中の位置を移せません。</source>
        <translation>Cannot move to the position in the file.</translation>
    </message>
    <message>
        <source>ファイルの大きさを変えられません。</source>
        <translation>The size of the file cannot be changed.</translation>
    </message>
    <message>
        <source>ファイルの権限を変えられません。</source>
        <translation>The permissions of the file cannot be changed.</translation>
    </message>
    <message>
        <source>ファイルをコピーできません。</source>
        <translation>The file cannot be copied.</translation>
    </message>
    <message>
        <source>ファイルの操作に失敗しました。</source>
        <translation>The file operation failed.</translation>
    </message>
    <message>
        <source>デバイスが見つかりません。ケーブルとデバイスの名前を確認してください。</source>
        <translation>The device is not there. Check the cable and the device name.</translation>
    </message>
    <message>
        <source>デバイスを使用する権限がありません。</source>
        <translation>No permission to use the device.</translation>
    </message>
    <message>
        <source>デバイスは他のプログラムが使用中です。</source>
        <translation>The device is in use by another program.</translation>
    </message>
    <message>
        <source>デバイスに書き込めません。ケーブルとデバイスの接続を確認してください。</source>
        <translation>Cannot write to the device. Check the cable and the device connection.</translation>
    </message>
    <message>
        <source>デバイスから読み込めません。ケーブルとデバイスの接続を確認してください。</source>
        <translation>Cannot read from the device. Check the cable and the device connection.</translation>
    </message>
    <message>
        <source>デバイスが使えなくなりました（外されたか、電源が切れた可能性があります）。ケーブルとデバイスの接続を確認してください。</source>
        <translation>The device is no longer usable (it may have been unplugged or switched off). Check the cable and the device connection.</translation>
    </message>
    <message>
        <source>ポートが開いていません。</source>
        <translation>The port is not open.</translation>
    </message>
    <message>
        <source>デバイスがこの設定に対応していません（9600 bps、8 ビット、パリティなし）。</source>
        <translation>The device does not support these settings (9600 bps, 8 bits, no parity).</translation>
    </message>
    <message>
        <source>デバイスで不明なエラーが発生しました。</source>
        <translation>An unknown error occurred on the device.</translation>
    </message>
    <message>
        <source>履歴のデータベースで不明なエラーが発生しました。</source>
        <translation>An unknown error occurred in the history database.</translation>
    </message>
    <message>
        <source>ほかのプログラムが履歴を使用中です。しばらくしてからやり直してください。</source>
        <translation>Another program is using the history. Try again in a moment.</translation>
    </message>
    <message>
        <source>履歴のデータベースに書き込めません。%1</source>
        <translation>The history database cannot be written. %1</translation>
    </message>
    <message>
        <source>履歴のデータベース（%1）を開けません。</source>
        <translation>The history database (%1) cannot be opened.</translation>
    </message>
    <message>
        <source>履歴のデータベースに書き込めません（読み取り専用で開かれています）。</source>
        <translation>The history database cannot be written (it was opened read-only).</translation>
    </message>
    <message>
        <source>履歴のファイルの読み書きに失敗しました（入出力エラー）。ディスクの空き容量を確認してください。</source>
        <translation>Reading or writing the history file failed (I/O error). Check the free disk space.</translation>
    </message>
    <message>
        <source>履歴のデータベースが壊れています。</source>
        <translation>The history database is damaged.</translation>
    </message>
    <message>
        <source>履歴のデータベースでエラーが発生しました（SQLite のエラー番号 %1）。</source>
        <translation>An error occurred in the history database (SQLite error %1).</translation>
    </message>
</context>
<context>
    <name>Verify</name>
    <message>
        <source>データが入力されていない箇所があります。<byte value="xd"/>
データをすべて入力するか、ファイルからデータを読み込んでから実行して下さい。</source>
        <translation>Some data has not been entered.<byte value="xd"/>
Enter all the data, or read the data from a file, then try again.</translation>
    </message>
    <message>
        <source>「%1」の値が照合できる範囲を超えています。<byte value="xd"/>
値を確認してから実行して下さい。</source>
        <translation>The value of &quot;%1&quot; is out of the range that can be verified.<byte value="xd"/>
Check the value, then try again.</translation>
    </message>
    <message>
        <source>照合の結果、%1の値がちがっています。</source>
        <translation>Verification found different values: %1.</translation>
    </message>
    <message>
        <source>画面に表示中のデータと %1 のデータは一致しています。</source>
        <translation>The data on the screen and the data of %1 match.</translation>
    </message>
    <message>
        <source>画面に表示中のデータとコントローラーのデータは一致しています。</source>
        <translation>The data on the screen and the controller&apos;s data match.</translation>
    </message>
    <message>
        <source>ちがっている値（%1／%2）</source>
        <translation>Differing values (%1 / %2)</translation>
    </message>
    <message>
        <source>%1：%2 %3&#x3000;／&#x3000;%4 %5</source>
        <translation>%1: %2 %3  /  %4 %5</translation>
    </message>
    <message>
        <source>画面</source>
        <translation>screen</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>file</translation>
    </message>
    <message>
        <source>コントローラー</source>
        <translation>controller</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>sent</translation>
    </message>
</context>
<context>
    <name>Wording</name>
    <message>
        <source>通信タイムアウトエラー！（アラームリセット）</source>
        <translation>Communication time-out error! (alarm reset)</translation>
    </message>
    <message>
        <source>以下の項目を確認してください。</source>
        <translation>Check the following.</translation>
    </message>
    <message>
        <source>１．コントローラーの電源が入っていますか？</source>
        <translation>1. Is the controller switched on?</translation>
    </message>
    <message>
        <source>２．通信ケーブルが接続されていますか？</source>
        <translation>2. Is the communication cable connected?</translation>
    </message>
    <message>
        <source>エラー発生！</source>
        <translation>Error!</translation>
    </message>
    <message>
        <source>通信エラー！(データの読み込み）</source>
        <translation>Communication error! (reading data)</translation>
    </message>
    <message>
        <source>送信データを作成できませんでした。</source>
        <translation>The data to send could not be made.</translation>
    </message>
    <message>
        <source><byte value="xd"/>
原因：%1</source>
        <translation><byte value="xd"/>
Cause: %1</translation>
    </message>
    <message>
        <source>アラーム番号：%1&#x3000;%2</source>
        <translation>Alarm no.: %1  %2</translation>
    </message>
    <message>
        <source>アラームはリセットされませんでした。</source>
        <translation>The alarm was not reset.</translation>
    </message>
    <message>
        <source>不明なエラー</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>通信エラー</source>
        <translation>Communication error</translation>
    </message>
    <message>
        <source>中止しました。</source>
        <translation>Stopped.</translation>
    </message>
</context>
<context>
    <name>WriteCheck</name>
    <message>
        <source>データが入力されていないところがあります。<byte value="xd"/>
データをすべて入力してから再度実行してください。</source>
        <translation>Some data has not been entered.<byte value="xd"/>
Enter all the data, then try again.</translation>
    </message>
    <message>
        <source>数値が入力されていません。<byte value="xd"/>
数値を入力後にコントローラーへ書き込みを行ってください。</source>
        <translation>No values have been entered.<byte value="xd"/>
Enter the values, then write to the controller.</translation>
    </message>
    <message>
        <source>%1の数値が有効範囲にありません。<byte value="xd"/>
数値を確認し、再度実行してください。</source>
        <translation>Out of the valid range: %1.<byte value="xd"/>
Check the values, then try again.</translation>
    </message>
    <message>
        <source>通常の使用において、回転方向を反対方向に変更すると、パーツフィーダーが故障します。<byte value="xd"/>
回転方向の設定は、通常の使用では変更しないで下さい。<byte value="xd"/>
回転方向の設定を変更しますか？</source>
        <translation>In normal use, reversing the rotation direction damages the parts feeder.<byte value="xd"/>
Do not change the rotation direction in normal use.<byte value="xd"/>
Change the rotation direction?</translation>
    </message>
    <message>
        <source>  %1：空欄</source>
        <translation>  %1: empty</translation>
    </message>
    <message>
        <source>  %1：%2（%3～%4）</source>
        <translation>  %1: %2 (%3 to %4)</translation>
    </message>
</context>
<context>
    <name>zz::HistoryWindow</name>
    <message>
        <source>%1（ポート%2）</source>
        <translation>%1 (port %2)</translation>
    </message>
    <message>
        <source>履歴 %1</source>
        <translation>History %1</translation>
    </message>
    <message>
        <source>履歴</source>
        <translation>History</translation>
    </message>
    <message>
        <source>デバイス(&amp;D)</source>
        <translation>&amp;Device</translation>
    </message>
    <message>
        <source>デバイス</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>操作(&amp;O)</source>
        <translation>&amp;Operation</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>すべて</source>
        <translation>All</translation>
    </message>
    <message>
        <source>履歴の一覧</source>
        <translation>History entries</translation>
    </message>
    <message>
        <source>番号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>日時</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>ポート・デバイス</source>
        <translation>Port / device</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>値(&amp;V)</source>
        <translation>&amp;Values</translation>
    </message>
    <message>
        <source>値</source>
        <translation>Values</translation>
    </message>
    <message>
        <source>比較(&amp;C)</source>
        <translation>&amp;Compare</translation>
    </message>
    <message>
        <source>二つの記録、または記録と画面のデータを比べます。</source>
        <translation>Compares two entries, or an entry and the data on the screen.</translation>
    </message>
    <message>
        <source>画面に読み込む(&amp;L)</source>
        <translation>&amp;Load to screen</translation>
    </message>
    <message>
        <source>ファイルに保存(&amp;S)</source>
        <translation>&amp;Save to file</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>履歴を読めません。原因：%1</source>
        <translation>Cannot read the history. Cause: %1</translation>
    </message>
    <message>
        <source>項目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>照合で値がちがっていた項目：%1</source>
        <translation>Items whose values differed in the verification: %1</translation>
    </message>
    <message>
        <source>画面</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>画面のデータに比べられない値があります。</source>
        <translation>Some values on the screen cannot be compared.</translation>
    </message>
    <message>
        <source>照合の結果、%1 と %2 の値は一致しました。</source>
        <translation>Compared: the values of %1 and %2 match.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>この値はコントローラーの値として記録されていません。</source>
        <translation>This value is not recorded as the controller&apos;s.</translation>
    </message>
    <message>
        <source>コントローラーの値として記録されているブロック：%1</source>
        <translation>Blocks recorded as the controller&apos;s: %1</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>%1 と %2 には、どちらもコントローラーの値として記録されているブロックがないため、比べられません。</source>
        <translation>%1 and %2 cannot be compared: they share no block recorded as the controller&apos;s.</translation>
    </message>
    <message>
        <source>ブロック %1 の値は比べていません（コントローラーの値として記録されていません）。</source>
        <translation>The values of blocks %1 were not compared (not recorded as the controller&apos;s).</translation>
    </message>
    <message>
        <source>ポート番号、デバイスのパス、リンク、アドレスでも指定できます。</source>
        <translation>A port number, a device path, a link or an address will do as well.</translation>
    </message>
    <message>
        <source>条件に合う記録は履歴にありません。</source>
        <translation>The history has no entries that match.</translation>
    </message>
    <message>
        <source>履歴に記録はありません。</source>
        <translation>The history has no entries.</translation>
    </message>
    <message numerus="yes">
        <source>新しい%n件を表示しています。</source>
        <translation>
            <numerusform>Showing the newest entry.</numerusform>
            <numerusform>Showing the newest %n entries.</numerusform>
        </translation>
    </message>
    <message>
        <source>検証(&amp;E)</source>
        <translation>V&amp;erify</translation>
    </message>
    <message>
        <source>すべての記録の署名を確かめ、書き換え・追加・削除・入れ替えがないかを調べます。</source>
        <translation>Checks every entry&apos;s signature for changed, added, deleted or reordered entries.</translation>
    </message>
    <message>
        <source>最新の署名：%1</source>
        <translation>Newest signature: %1</translation>
    </message>
    <message>
        <source>履歴を検証できません。原因：%1</source>
        <translation>Cannot verify the history. Cause: %1</translation>
    </message>
    <message>
        <source>監査報告書の期間(&amp;P)</source>
        <translation>Audit report &amp;period</translation>
    </message>
    <message>
        <source>期間の始め</source>
        <translation>Start of the period</translation>
    </message>
    <message>
        <source>期間の終わり</source>
        <translation>End of the period</translation>
    </message>
    <message>
        <source>～</source>
        <translation>to</translation>
    </message>
    <message>
        <source>監査報告書(&amp;A)...</source>
        <translation>&amp;Audit report...</translation>
    </message>
    <message>
        <source>監査報告書</source>
        <translation>Audit report</translation>
    </message>
    <message>
        <source>期間中の転送・書き戻し・元に戻した記録を、作業者、理由、変えた値（変更前 → 変更後）と履歴の検証の結果とともに、PDF か CSV に保存します。デバイスは一覧の絞り込みのとおりです。</source>
        <translation>Saves the writes, restores and rollbacks of the period, with operator, reason, the values changed (old → new) and the verification of the history, as PDF or CSV. The devices are those the list is filtered by.</translation>
    </message>
    <message>
        <source>期間の始めが終わりより後です。</source>
        <translation>The start of the period is later than its end.</translation>
    </message>
    <message>
        <source>監査報告書_%1-%2.pdf</source>
        <translation>audit-report_%1-%2.pdf</translation>
    </message>
    <message>
        <source>監査報告書を保存できませんでした。<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>The audit report could not be saved.<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>PDF を作れませんでした。</source>
        <translation>The PDF could not be made.</translation>
    </message>
    <message numerus="yes">
        <source>監査報告書（%n件）を保存しました。</source>
        <translation>
            <numerusform>The audit report (%n entry) was saved.</numerusform>
            <numerusform>The audit report (%n entries) was saved.</numerusform>
        </translation>
    </message>
    <message>
        <source>作業者</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>理由</source>
        <translation>Reason</translation>
    </message>
</context>
<context>
    <name>zz::IndicatorLamp</name>
    <message>
        <source>消灯</source>
        <translation>off</translation>
    </message>
    <message>
        <source>点灯</source>
        <translation>on</translation>
    </message>
</context>
<context>
    <name>zz::LineWatchWindow</name>
    <message>
        <source>ライン %1（ブローカー経由・表示のみ）</source>
        <translation>Line %1 (through the broker, view only)</translation>
    </message>
    <message>
        <source>ステーションの一覧</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>ステーション</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>デバイス</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>アラーム</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>最終ポーリング</source>
        <translation>Last poll</translation>
    </message>
    <message>
        <source>最終確認</source>
        <translation>Last check</translation>
    </message>
    <message>
        <source>相違</source>
        <translation>Differences</translation>
    </message>
    <message>
        <source>イベント</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>コントローラには何も送りません。</source>
        <translation>Nothing is sent to any controller.</translation>
    </message>
    <message>
        <source>ブローカー %1 に接続しています…</source>
        <translation>Connecting to the broker %1…</translation>
    </message>
    <message>
        <source>ブローカー %1 に接続しました。</source>
        <translation>Connected to the broker %1.</translation>
    </message>
    <message>
        <source>ブローカーに接続しました</source>
        <translation>Connected to the broker</translation>
    </message>
    <message>
        <source>ブローカー %1 との接続がありません（%2）。接続し直しています…</source>
        <translation>No connection to the broker %1 (%2). Connecting again…</translation>
    </message>
    <message>
        <source>ブローカーとの接続がありません：%1</source>
        <translation>No connection to the broker: %1</translation>
    </message>
    <message>
        <source>ライン %1：状態はまだ届いていません</source>
        <translation>Line %1: no status has come yet</translation>
    </message>
    <message>
        <source>ライン %1：オンライン（エージェント %2、%3 から）</source>
        <translation>Line %1: online (agent %2, since %3)</translation>
    </message>
    <message>
        <source>エージェントが停止しました</source>
        <translation>the agent stopped</translation>
    </message>
    <message>
        <source>エージェントとブローカーの接続が切れました</source>
        <translation>the agent&apos;s connection to the broker was lost</translation>
    </message>
    <message>
        <source>ライン %1：オフライン（%2）。表示は最後に届いた状態です</source>
        <translation>Line %1: offline (%2). The rows show the last states that came</translation>
    </message>
    <message>
        <source>不明</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1  %2</source>
        <translation>%1  %2</translation>
    </message>
    <message>
        <source>%1  %2  %3</source>
        <translation>%1  %2  %3</translation>
    </message>
</context>
<context>
    <name>zz::LineWindow</name>
    <message>
        <source>ラインファイル(*.kqline)|*.kqline|すべてのファイル(*.*)|*.*</source>
        <translation>Line files (*.kqline)|*.kqline|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*</source>
        <translation>KQ data files (*.kqd)|*.kqd|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>アラーム</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>&#x3000;</source>
        <translation> </translation>
    </message>
    <message>
        <source>ライン</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>ステーションの一覧</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>ステーション</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>デバイス</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>レシピ</source>
        <translation>Recipe</translation>
    </message>
    <message>
        <source>時刻</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>開く(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>保存(&amp;S)...</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>追加(&amp;A)...</source>
        <translation>&amp;Add...</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>削除(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>上へ(&amp;U)</source>
        <translation>&amp;Up</translation>
    </message>
    <message>
        <source>上へ</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下へ(&amp;W)</source>
        <translation>Do&amp;wn</translation>
    </message>
    <message>
        <source>下へ</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>全数確認(&amp;C)</source>
        <translation>&amp;Check all</translation>
    </message>
    <message>
        <source>全数確認</source>
        <translation>Check all</translation>
    </message>
    <message>
        <source>すべてのステーションのデータを読み込み、レシピと照合します。</source>
        <translation>Reads every station&apos;s data and compares it with its recipe.</translation>
    </message>
    <message>
        <source>選択に書き込み(&amp;L)...</source>
        <translation>Write to se&amp;lected...</translation>
    </message>
    <message>
        <source>選択に書き込み</source>
        <translation>Write to selected</translation>
    </message>
    <message>
        <source>書き込み後にリセットする(&amp;E)</source>
        <translation>R&amp;eset after writing</translation>
    </message>
    <message>
        <source>書き込み後にリセットする</source>
        <translation>Reset after writing</translation>
    </message>
    <message>
        <source>書き込みと照合が済んだコントローラーをリセットします。</source>
        <translation>Resets each controller once its write has been read back and matched.</translation>
    </message>
    <message>
        <source>中止(&amp;T)</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>報告書(&amp;P)...</source>
        <translation>Re&amp;port...</translation>
    </message>
    <message>
        <source>報告書</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>最後の全数確認または書き込みの結果を PDF か CSV に保存します。</source>
        <translation>Saves the result of the last check or changeover as PDF or CSV.</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>ライン - %1</source>
        <translation>Line - %1</translation>
    </message>
    <message>
        <source>ラインファイルを開く</source>
        <translation>Open line file</translation>
    </message>
    <message>
        <source>ラインを保存できません。<byte value="xd"/>
%1</source>
        <translation>The line cannot be saved.<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>ラインファイルを保存</source>
        <translation>Save line file</translation>
    </message>
    <message>
        <source>ラインファイルに保存できませんでした。<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>The line file could not be saved.<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>ステーションのレシピを選ぶ</source>
        <translation>Choose the station&apos;s recipe</translation>
    </message>
    <message>
        <source>ステーション%1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>デバイスがありません。</source>
        <translation>No device.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>書き込むステーションを選んでください。</source>
        <translation>Select the stations to write to.</translation>
    </message>
    <message>
        <source>（書き込めません）</source>
        <translation> (cannot be written)</translation>
    </message>
    <message>
        <source>（回転方向逆転）</source>
        <translation> (rotation reversed)</translation>
    </message>
    <message>
        <source>&#x3000;%1：%2%3</source>
        <translation>  %1: %2%3</translation>
    </message>
    <message>
        <source>書き込みに失敗したステーションは、書き込み前のデータに戻します。</source>
        <translation>If a write fails, that station is rolled back to its data from before the write.</translation>
    </message>
    <message>
        <source>書き込んだコントローラーはリセットします。</source>
        <translation>Each controller is reset after its write.</translation>
    </message>
    <message>
        <source><byte value="xd"/>
（%1）</source>
        <translation><byte value="xd"/>
(%1)</translation>
    </message>
    <message>
        <source>報告書を保存</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>PDF ファイル(*.pdf)|*.pdf|CSV ファイル(*.csv)|*.csv</source>
        <translation>PDF files (*.pdf)|*.pdf|CSV files (*.csv)|*.csv</translation>
    </message>
    <message>
        <source>ライン報告書</source>
        <translation>Line report</translation>
    </message>
    <message>
        <source>報告書を保存できませんでした。<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>The report could not be saved.<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>ステーションを追加できません。<byte value="xd"/>
%1</source>
        <translation>Cannot add a station.<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>PDF を作れませんでした。</source>
        <translation>The PDF could not be made.</translation>
    </message>
    <message numerus="yes">
        <source>選択した%n台のステーションにレシピを書き込みますか？</source>
        <translation>
            <numerusform>Write its recipe to the selected station?</numerusform>
            <numerusform>Write their recipes to the %n selected stations?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>&#x3000;ほか%n台</source>
        <translation>
            <numerusform>  and %n more</numerusform>
            <numerusform>  and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>レシピを書き込めない%n台には何も送信しません。</source>
        <translation>
            <numerusform>Nothing will be sent to the station whose recipe cannot be written.</numerusform>
            <numerusform>Nothing will be sent to the %n stations whose recipes cannot be written.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1。</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>a sentence, then the next</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>計画ファイル(*.json)|*.json|すべてのファイル(*.*)|*.*</source>
        <translation>Plan files (*.json)|*.json|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>計画(&amp;N)</source>
        <translation>Pla&amp;n</translation>
    </message>
    <message>
        <source>計画</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>すべてのステーションのデータを読み込んでレシピと比べ、書き込みで変わる値と送信するブロックを示します。書き込むステーションにチェックを付けます。</source>
        <translation>Reads every station&apos;s data and compares it with its recipe, showing the values a write would change and the blocks it would send. The stations to write to are ticked.</translation>
    </message>
    <message>
        <source>計画を保存(&amp;V)...</source>
        <translation>Sa&amp;ve plan...</translation>
    </message>
    <message>
        <source>計画を保存</source>
        <translation>Save plan</translation>
    </message>
    <message>
        <source>計画を kqctl line apply で書き込めるファイルに保存します。</source>
        <translation>Saves the plan as a file that kqctl line apply can write.</translation>
    </message>
    <message>
        <source>選択したステーション（計画の後はチェックしたステーション）にレシピを書き込み、読み戻して照合します。失敗したステーションは書き込み前のデータに戻します。</source>
        <translation>Writes each selected station&apos;s recipe (after a plan, each ticked station&apos;s), reads it back and compares it. A station that fails is rolled back to its data from before the write.</translation>
    </message>
    <message>
        <source>変わる値</source>
        <translation>Values that change</translation>
    </message>
    <message>
        <source>項目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>コントローラー</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>送信するものはありません。</source>
        <translation>Nothing to send.</translation>
    </message>
    <message numerus="yes">
        <source>%n個の値が変わります。送信するブロック：%1</source>
        <translation>
            <numerusform>One value changes. Blocks to send: %1</numerusform>
            <numerusform>%n values change. Blocks to send: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>レシピと一致しています。送信するものはありません。</source>
        <translation>Matches its recipe. Nothing to send.</translation>
    </message>
    <message>
        <source>このステーションには何も送信しません。</source>
        <translation>Nothing will be sent to this station.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>計画を保存できませんでした。<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>The plan could not be saved.<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>書き込むステーションにチェックを付けてください。</source>
        <translation>Tick the stations to write to.</translation>
    </message>
    <message>
        <source>レシピ %1 は計画の後に変わりました。計画し直してください。</source>
        <translation>Recipe %1 has changed since the plan. Make the plan again.</translation>
    </message>
    <message numerus="yes">
        <source>チェックした%n台のステーションにレシピを書き込みますか？</source>
        <translation>
            <numerusform>Write its recipe to the ticked station?</numerusform>
            <numerusform>Write their recipes to the %n ticked stations?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n個の値を変更します。</source>
        <translation>
            <numerusform>One value will be changed.</numerusform>
            <numerusform>%n values will be changed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n秒</source>
        <translation>
            <numerusform>one second</numerusform>
            <numerusform>%n seconds</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n分</source>
        <translation>
            <numerusform>one minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>minutes, then seconds</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>&#x3000;%1（%2）</source>
        <translation>  %1 (%2)</translation>
    </message>
    <message>
        <source>全体で元に戻す(&amp;H)</source>
        <translation>Roll back as a w&amp;hole</translation>
    </message>
    <message>
        <source>全体で元に戻す</source>
        <translation>Roll back as a whole</translation>
    </message>
    <message>
        <source>どれかのステーションが失敗したら（中止したら）、書き込んだすべてのステーションを書き込み前のデータに戻します。</source>
        <translation>When any station fails (or the changeover is stopped), every station written is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>確定まで試運転(&amp;Y)</source>
        <translation>On tr&amp;ial until confirmed</translation>
    </message>
    <message>
        <source>確定まで試運転</source>
        <translation>On trial until confirmed</translation>
    </message>
    <message>
        <source>書き込み後、この時間のうちに「確定」しなければ、すべてのステーションを書き込み前のデータに戻します。</source>
        <translation>Unless Confirm is pressed within this time after the write, every station is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>試運転の時間</source>
        <translation>Time on trial</translation>
    </message>
    <message>
        <source>確定(&amp;F)</source>
        <translation>Con&amp;firm</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>試運転中の切り替えを確定します。</source>
        <translation>Confirms the changeover on trial.</translation>
    </message>
    <message>
        <source>確定待ちの切り替えがあります（残り %1）。確定して閉じますか？<byte value="xd"/>
「いいえ」を選ぶと、すべてのステーションを書き込み前のデータに戻してから閉じます。</source>
        <translation>A changeover waits for its confirmation (%1 left). Confirm it and close?<byte value="xd"/>
No rolls every station back to the data from before the write, then closes.</translation>
    </message>
    <message>
        <source>履歴を使えないため、確定まで試運転できません。</source>
        <translation>The history cannot be used, so the changeover cannot be on trial.</translation>
    </message>
    <message>
        <source>確定まで試運転するには、先にラインをファイルに保存してください。</source>
        <translation>Save the line to a file first to put a changeover on trial.</translation>
    </message>
    <message>
        <source>どれかのステーションが失敗したら、書き込んだすべてのステーションを書き込み前のデータに戻します。</source>
        <translation>When any station fails, every station written is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>%1のうちに確定しなければ、すべてのステーションを書き込み前のデータに戻します。</source>
        <translation>Unless confirmed within %1, every station is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>履歴に記録できませんでした。<byte value="xd"/>
%1</source>
        <translation>Could not record in the history.<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>確定しました。</source>
        <translation>Confirmed.</translation>
    </message>
    <message>
        <source>確定待ちの切り替えを履歴に記録できないため、書き込み前のデータに戻します。<byte value="xd"/>
%1</source>
        <translation>The changeover on trial cannot be kept in the history, so it is rolled back to the data from before the write.<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>%1 までに確定してください。</source>
        <translation>Confirm it by %1.</translation>
    </message>
    <message>
        <source>確定（残り %1）(&amp;F)</source>
        <translation>Con&amp;firm (%1 left)</translation>
    </message>
    <message>
        <source>確定を履歴に記録できませんでした。<byte value="xd"/>
%1</source>
        <translation>Could not record the confirmation in the history.<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>履歴を読めないため、書き込めません。<byte value="xd"/>
%1</source>
        <translation>The history cannot be read, so nothing can be written.<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>期限（%1）を過ぎた確定待ちの切り替え %2 があります。書き込み前のデータに戻しますか？<byte value="xd"/>
%3</source>
        <translation>Changeover %2 was not confirmed by its deadline (%1). Roll it back to the data from before the write?<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>期限を過ぎた確定待ちの切り替えを書き込み前のデータに戻すまで、このラインには書き込めません。</source>
        <translation>Nothing can be written to this line until the overdue changeover is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>確定待ちの切り替え %1 があります（期限 %2）。kqctl line confirm で確定するか、期限を過ぎて書き込み前のデータに戻るのを待ってください。<byte value="xd"/>
%3</source>
        <translation>Changeover %1 waits for its confirmation (deadline %2). Confirm it with kqctl line confirm, or wait until it is rolled back after its deadline.<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>%1（%2）：%3</source>
        <translation>%1 (%2): %3</translation>
    </message>
    <message>
        <source>履歴に記録できませんでした。%1</source>
        <translation>Could not record in the history. %1</translation>
    </message>
    <message>
        <source>承認(&amp;A)...</source>
        <translation>&amp;Approve...</translation>
    </message>
    <message>
        <source>承認</source>
        <translation>Approve</translation>
    </message>
    <message>
        <source>選択したステーション（選択がなければすべて）のレシピを承認します。承認の後に変わったレシピは書き込みません。</source>
        <translation>Approves the recipes of the selected stations (all when none is selected). A recipe changed after its approval is not written.</translation>
    </message>
    <message>
        <source>理由が必須に設定されています。理由を入力してください。<byte value="xd"/>
何も送信していません。</source>
        <translation>A reason is required. Enter a reason.<byte value="xd"/>
Nothing was sent.</translation>
    </message>
    <message>
        <source>理由（必須）：</source>
        <translation>Reason (required):</translation>
    </message>
    <message>
        <source>理由：</source>
        <translation>Reason:</translation>
    </message>
    <message>
        <source>承認の前にラインを保存してください。</source>
        <translation>Save the line before approving.</translation>
    </message>
    <message>
        <source>&#x3000;%1：%2</source>
        <translation>  %1: %2</translation>
    </message>
    <message>
        <source>承認できないレシピがあります。何も承認していません。</source>
        <translation>Some recipes cannot be approved. Nothing was approved.</translation>
    </message>
    <message numerus="yes">
        <source>%n台のステーションのレシピを承認しますか？</source>
        <translation>
            <numerusform>Approve the recipe of %n station?</numerusform>
            <numerusform>Approve the recipes of %n stations?</numerusform>
        </translation>
    </message>
    <message>
        <source>承認には理由が必要です。何も承認していません。</source>
        <translation>An approval needs a reason. Nothing was approved.</translation>
    </message>
    <message>
        <source>承認ファイルに保存できませんでした。<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>The approvals could not be saved.<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message numerus="yes">
        <source>%n台のステーションのレシピを承認しました。</source>
        <translation>
            <numerusform>The recipe of %n station was approved.</numerusform>
            <numerusform>The recipes of %n stations were approved.</numerusform>
        </translation>
    </message>
    <message>
        <source><byte value="xd"/>
何も送信していません。</source>
        <translation><byte value="xd"/>
Nothing was sent.</translation>
    </message>
    <message>
        <source><byte value="xd"/>
何も承認していません。</source>
        <translation><byte value="xd"/>
Nothing was approved.</translation>
    </message>
    <message>
        <source>書き込みの途中で終わった切り替え %1 があります。書き込み前のデータに戻しますか？<byte value="xd"/>
%2</source>
        <translation>Changeover %1 ended partway through its write. Roll it back to the data from before the write?<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>途中で終わった切り替えを書き込み前のデータに戻すまで、このラインには書き込めません。</source>
        <translation>Nothing can be written to this line until the changeover that ended partway is rolled back to the data from before the write.</translation>
    </message>
    <message>
        <source>書き込み前のデータに戻す途中で終わった切り替え %1 があります。もう一度戻しますか？<byte value="xd"/>
%2</source>
        <translation>Changeover %1 ended partway through its rollback. Roll it back again?<byte value="xd"/>
%2</translation>
    </message>
</context>
<context>
    <name>zz::MainWindow</name>
    <message>
        <source>新規作成</source>
        <translation>New</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>全消去＆新規作成(&amp;N)</source>
        <translation>Clear all &amp;&amp; &amp;New</translation>
    </message>
    <message>
        <source>開く(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>ｺﾝﾄﾛｰﾗから読込み(&amp;R)</source>
        <translation>&amp;Read from controller</translation>
    </message>
    <message>
        <source>上書き保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;A)</source>
        <translation>Save &amp;As</translation>
    </message>
    <message>
        <source>ｺﾝﾄﾛｰﾗへ書込み(&amp;L)</source>
        <translation>&amp;Write to controller</translation>
    </message>
    <message>
        <source>データ照合</source>
        <translation>Verify data</translation>
    </message>
    <message>
        <source>ｺﾝﾄﾛｰﾗと照合</source>
        <translation>Verify with controller</translation>
    </message>
    <message>
        <source>保存ﾃﾞｰﾀと照合</source>
        <translation>Verify with saved file</translation>
    </message>
    <message>
        <source>プリンター設定(&amp;U)</source>
        <translation>Printer set&amp;up</translation>
    </message>
    <message>
        <source>印刷(&amp;P)</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>オプション(&amp;O)</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>ｺﾝﾄﾛｰﾗのﾊﾞｰｼﾞｮﾝ(&amp;V)</source>
        <translation>Controller &amp;version</translation>
    </message>
    <message>
        <source>I/Oモニター(&amp;I)</source>
        <translation>&amp;I/O monitor</translation>
    </message>
    <message>
        <source>履歴(&amp;H)</source>
        <translation>&amp;History</translation>
    </message>
    <message>
        <source>ライン(&amp;L)</source>
        <translation>&amp;Line</translation>
    </message>
    <message>
        <source>ステーションを操作(&amp;O)...</source>
        <translation>W&amp;ork on the stations...</translation>
    </message>
    <message>
        <source>ブローカー経由で見る(&amp;B)...</source>
        <translation>Watch through the &amp;broker...</translation>
    </message>
    <message>
        <source>ｺﾝﾄﾛｰﾗﾓｰﾄﾞ変更(&amp;M)</source>
        <translation>Controller &amp;mode</translation>
    </message>
    <message>
        <source>通信モード(&amp;T)</source>
        <translation>Communica&amp;tion mode</translation>
    </message>
    <message>
        <source>外部起動モード(&amp;G)</source>
        <translation>Exter&amp;nal start mode</translation>
    </message>
    <message>
        <source>モード選択</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>モード切替</source>
        <translation>Switch mode</translation>
    </message>
    <message>
        <source>動作モードの切り替えを行います</source>
        <translation>Switches the operating mode</translation>
    </message>
    <message>
        <source>移動モード</source>
        <translation>Move mode</translation>
    </message>
    <message>
        <source>編集モード</source>
        <translation>Edit mode</translation>
    </message>
    <message>
        <source>動作モード</source>
        <translation>Operating mode</translation>
    </message>
    <message>
        <source>編集モードでは、各設定値の編集を行います</source>
        <translation>In edit mode, the settings are edited</translation>
    </message>
    <message>
        <source>動作速度</source>
        <translation>Run speed</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>加速</source>
        <translation>Accel.</translation>
    </message>
    <message>
        <source>減速</source>
        <translation>Decel.</translation>
    </message>
    <message>
        <source>停止時間</source>
        <translation>Dwell</translation>
    </message>
    <message>
        <source>高速</source>
        <translation>High</translation>
    </message>
    <message>
        <source>低速</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>位置No.1</source>
        <translation>Position 1</translation>
    </message>
    <message>
        <source>位置No.2</source>
        <translation>Position 2</translation>
    </message>
    <message>
        <source>パルス</source>
        <translation>pulses</translation>
    </message>
    <message>
        <source>&#x3000;ファイル&#x3000;読み込み</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>&#x3000;ファイル&#x3000;上書き保存</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>コントローラ読み込み</source>
        <translation>Read controller</translation>
    </message>
    <message>
        <source>コントローラ書き込み</source>
        <translation>Write controller</translation>
    </message>
    <message>
        <source>コントローラと照合</source>
        <translation>Verify controller</translation>
    </message>
    <message>
        <source>保存データと照合</source>
        <translation>Verify saved file</translation>
    </message>
    <message>
        <source>ｾﾝｻ</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>回転方向を変更する</source>
        <translation>Change rotation direction</translation>
    </message>
    <message>
        <source>回転方向逆転</source>
        <translation>Reverse rotation</translation>
    </message>
    <message>
        <source>原点復帰</source>
        <translation>Homing</translation>
    </message>
    <message>
        <source>移動モードでは、KQを指定したポジションへ移動させることができます</source>
        <translation>In move mode, the KQ can be moved to a chosen position</translation>
    </message>
    <message>
        <source>原点復帰を行います</source>
        <translation>Returns to the home position</translation>
    </message>
    <message>
        <source>移動</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>選択したポジションへ移動します</source>
        <translation>Moves to the chosen position</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>移動ポジション選択</source>
        <translation>Move to</translation>
    </message>
    <message>
        <source>移動するポジションを選択します</source>
        <translation>Choose the position to move to</translation>
    </message>
    <message>
        <source>ポジション１</source>
        <translation>Position 1</translation>
    </message>
    <message>
        <source>ポジション２</source>
        <translation>Position 2</translation>
    </message>
    <message>
        <source>くり返し</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>移動完了位置</source>
        <translation>Reached</translation>
    </message>
    <message>
        <source>ステータス</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>ﾘｾｯﾄ</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>緑ランプ：通信ポートOPEN &#x3000;赤ランプ：通信ポートCLOSE</source>
        <translation>Green lamp: port OPEN  Red lamp: port CLOSED</translation>
    </message>
    <message>
        <source>アラーム番号</source>
        <translation>Alarm no.</translation>
    </message>
    <message>
        <source>アラーム内容</source>
        <translation>Alarm text</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>原点</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>通信モードに変更されました。</source>
        <translation>Switched to communication mode.</translation>
    </message>
    <message>
        <source>外部起動モードに変更されました。</source>
        <translation>Switched to external start mode.</translation>
    </message>
    <message>
        <source>ｺﾝﾄﾛｰﾗ内ﾃﾞｰﾀ</source>
        <translation>Controller data</translation>
    </message>
    <message>
        <source>データが変更されています。ファイルに保存しますか？</source>
        <translation>The data has been changed. Save it to a file?</translation>
    </message>
    <message>
        <source>ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*</source>
        <translation>KQ data files (*.kqd)|*.kqd|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>ＫＱデータファイル(*.kqd)|*.kqd|</source>
        <translation>KQ data files (*.kqd)|*.kqd|</translation>
    </message>
    <message>
        <source>ＫＱデータファイルを開く</source>
        <translation>Open a KQ data file</translation>
    </message>
    <message>
        <source>名前を付けてファイルに保存</source>
        <translation>Save the file as</translation>
    </message>
    <message>
        <source>ファイルに保存できませんでした。</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message>
        <source>履歴は使えません。</source>
        <translation>The history is not available.</translation>
    </message>
    <message>
        <source>履歴のデータを読み込めませんでした。</source>
        <translation>The history&apos;s data could not be read.</translation>
    </message>
    <message>
        <source>ファイルを読み込めませんでした。</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>データが変更されています。終了前にファイルに保存しますか？</source>
        <translation>The data has been changed. Save it to a file before exiting?</translation>
    </message>
    <message>
        <source> を終了します。</source>
        <translation> will exit.</translation>
    </message>
    <message>
        <source>緑ランプ：通信ポートOPEN &#x3000;赤ランプ：通信ポートCLOSE
通信ポート%1：%2</source>
        <translation>Green lamp: port OPEN  Red lamp: port CLOSED
Port %1: %2</translation>
    </message>
    <message>
        <source>印刷できませんでした。</source>
        <translation>Printing failed.</translation>
    </message>
    <message>
        <source>プリンターの状態を確認してください。</source>
        <translation>Check the printer.</translation>
    </message>
    <message>
        <source>データを読み込む前に、現在編集中のデータを保存しますか？</source>
        <translation>Save the data being edited before reading?</translation>
    </message>
    <message>
        <source>コントローラーからデータを読み込みますか？</source>
        <translation>Read the data from the controller?</translation>
    </message>
    <message>
        <source>通信チェックをしています。</source>
        <translation>Checking the link.</translation>
    </message>
    <message>
        <source>コントローラーからデータを読み込んでいます。</source>
        <translation>Reading the data from the controller.</translation>
    </message>
    <message>
        <source>データをコントローラーに転送します。よろしいですか？</source>
        <translation>Write the data to the controller?</translation>
    </message>
    <message>
        <source>データをコントローラへ転送しています。</source>
        <translation>Writing the data to the controller.</translation>
    </message>
    <message>
        <source>データの転送が完了しました。</source>
        <translation>The data was written.</translation>
    </message>
    <message>
        <source>コントローラーをリセットします。よろしいですか？</source>
        <translation>Reset the controller?</translation>
    </message>
    <message>
        <source>コントローラーをリセットしました</source>
        <translation>The controller was reset</translation>
    </message>
    <message>
        <source>照合するＫＱデータファイルを選択する</source>
        <translation>Choose the KQ data file to verify against</translation>
    </message>
    <message>
        <source>No Error</source>
        <translation>No error</translation>
    </message>
    <message>
        <source>転送の前に、コントローラーのデータを読み込んでいます。</source>
        <translation>Reading the controller&apos;s data before the write.</translation>
    </message>
    <message>
        <source>監査報告書を保存</source>
        <translation>Save the audit report</translation>
    </message>
    <message>
        <source>PDF ファイル(*.pdf)|*.pdf|CSV ファイル(*.csv)|*.csv</source>
        <translation>PDF files (*.pdf)|*.pdf|CSV files (*.csv)|*.csv</translation>
    </message>
    <message>
        <source>作業者：</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>作業者の名前を入力してください。<byte value="xd"/>
何も送信していません。</source>
        <translation>Enter the operator&apos;s name.<byte value="xd"/>
Nothing was sent.</translation>
    </message>
    <message>
        <source>理由（必須）：</source>
        <translation>Reason (required):</translation>
    </message>
    <message>
        <source>理由：</source>
        <translation>Reason:</translation>
    </message>
    <message>
        <source>理由が必須に設定されています。理由を入力してください。<byte value="xd"/>
何も送信していません。</source>
        <translation>A reason is required. Enter a reason.<byte value="xd"/>
Nothing was sent.</translation>
    </message>
    <message>
        <source>作業者</source>
        <translation>Operator</translation>
    </message>
</context>
<context>
    <name>zz::OptionsDialog</name>
    <message>
        <source>ｵﾌﾟｼｮﾝ</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>通信ポート設定：&#x3000;COM</source>
        <translation>Port:  COM</translation>
    </message>
    <message>
        <source>通信ポート設定</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>使用する通信ポートを選択してください。COM １～３まで設定が可能です。</source>
        <translation>Choose the communication port to use, COM 1 to 3.</translation>
    </message>
    <message>
        <source>デバイス：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>デバイス</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>通信</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>パラメーターを表示して編集を行う時は、下のチェックボックスをクリックして、チェックを付けてください。</source>
        <translation>To show and edit the parameters, tick the box below.</translation>
    </message>
    <message>
        <source>ｾﾝｻﾊﾟﾗﾒｰﾀ・原点復帰ﾊﾟﾗﾒｰﾀを表示する</source>
        <translation>Show sensor and homing parameters</translation>
    </message>
    <message>
        <source>&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;</source>
        <translation>&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;&#x3000;</translation>
    </message>
    <message>
        <source>原点復帰ﾊﾟﾗﾒｰﾀｰを変更する</source>
        <translation>Change homing parameters</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>書き込み前にコントローラのデータを履歴に保存する</source>
        <translation>Save the controller&apos;s data in the history before writing</translation>
    </message>
    <message>
        <source>転送の前にコントローラーのデータを読み込み、履歴に残します。読み込めないときは転送しません。</source>
        <translation>Reads the controller&apos;s data into the history before writing. If it cannot be read, nothing is written.</translation>
    </message>
    <message>
        <source>表示言語：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>表示言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>自動では、システムの言語が英語のとき英語、それ以外のとき日本語で表示します。</source>
        <translation>Automatic shows English when the system&apos;s language is English, Japanese otherwise.</translation>
    </message>
    <message>
        <source>次回の起動から有効になります。</source>
        <translation>Takes effect at the next start.</translation>
    </message>
    <message>
        <source>ｅｔｃ</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1（既定）</source>
        <translation>%1 (default)</translation>
    </message>
    <message>
        <source>通信ポート%1のデバイスは、起動時のコマンドライン（--port-device または --simulate）で指定されているため変更できません。</source>
        <translation>The device of port %1 was given on the command line (--port-device or --simulate) and cannot be changed.</translation>
    </message>
    <message>
        <source>一覧から選ぶか、デバイスのパス、またはシリアルデバイスサーバーのアドレス（rfc2217://ホスト:ポート、tcp://ホスト:ポート）を入力してください。</source>
        <translation>Choose from the list, or type a device path or a serial device server&apos;s address (rfc2217://host:port, tcp://host:port).</translation>
    </message>
    <message>
        <source>理由を必須にする</source>
        <translation>Require a reason</translation>
    </message>
    <message>
        <source>理由を入力しないと、転送、書き戻し、ラインのレシピの書き込みを始めません。</source>
        <translation>Without a reason, no write, restore or changeover of a line starts.</translation>
    </message>
    <message>
        <source>承認者と書き込み者を分ける</source>
        <translation>Keep approver and writer apart</translation>
    </message>
    <message>
        <source>レシピを承認した作業者は、そのレシピをラインに書き込めません。</source>
        <translation>The operator who approved a recipe cannot write it to the line.</translation>
    </message>
</context>
<context>
    <name>zz::SplashWindow</name>
    <message>
        <source>Windows95/98対応</source>
        <translation>For Windows 95/98</translation>
    </message>
    <message>
        <source>Warning：</source>
        <translation>Warning:</translation>
    </message>
</context>
<context>
    <name>zz::TransferWindow</name>
    <message>
        <source> ただいま通信中・・・</source>
        <translation> Communicating...</translation>
    </message>
    <message>
        <source>データをコントローラへ転送しています</source>
        <translation>Writing the data to the controller</translation>
    </message>
    <message>
        <source>進行状況</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>zz::WatchDialog</name>
    <message>
        <source>ブローカー経由でラインを見る</source>
        <translation>Watch a line through the broker</translation>
    </message>
    <message>
        <source>mqtt://ホスト:ポート、TLS は mqtts://ホスト:ポート</source>
        <translation>mqtt://host:port, with TLS mqtts://host:port</translation>
    </message>
    <message>
        <source>mqtts:// のとき。空ならシステムの証明書</source>
        <translation>For mqtts://. Empty: the system&apos;s certificates</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>パスワードを保存する</source>
        <translation>Keep the password</translation>
    </message>
    <message>
        <source>保存すると、パスワードはこのユーザーだけが読み書きできるファイル
%1
に暗号化せずに書かれます。保存しなければ、どこにも残りません。</source>
        <translation>If kept, the password is written unencrypted to a file
%1
that only this user may read or write. If not, it is kept nowhere.</translation>
    </message>
    <message>
        <source>ブローカーから探す</source>
        <translation>Find on the broker</translation>
    </message>
    <message>
        <source>ブローカー</source>
        <translation>Broker</translation>
    </message>
    <message>
        <source>CAファイル</source>
        <translation>CA file</translation>
    </message>
    <message>
        <source>ユーザー</source>
        <translation>User</translation>
    </message>
    <message>
        <source>パスワード</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>トピックのルート</source>
        <translation>Topic root</translation>
    </message>
    <message>
        <source>ライン</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>トピックのルートには + と # を使えません。空にもできません。</source>
        <translation>The topic root cannot contain + or #, nor be empty.</translation>
    </message>
    <message>
        <source>ラインの名前を入力するか、ブローカーから探してください。</source>
        <translation>Type the line&apos;s name, or find it on the broker.</translation>
    </message>
    <message>
        <source>CAファイルを開く</source>
        <translation>Open the CA file</translation>
    </message>
    <message>
        <source>証明書(*.crt;*.pem)|*.crt;*.pem|すべてのファイル(*.*)|*.*</source>
        <translation>Certificates(*.crt;*.pem)|*.crt;*.pem|All files(*.*)|*.*</translation>
    </message>
    <message>
        <source>トピックのルートを入力してください。</source>
        <translation>Type the topic root.</translation>
    </message>
    <message>
        <source>ブローカーにラインの状態はありませんでした。</source>
        <translation>The broker keeps no line&apos;s status.</translation>
    </message>
    <message numerus="yes">
        <source>%n 本のラインが見つかりました。</source>
        <translation>
            <numerusform>%n line found.</numerusform>
            <numerusform>%n lines found.</numerusform>
        </translation>
    </message>
    <message>
        <source>ブローカーに接続できません：%1</source>
        <translation>Cannot connect to the broker: %1</translation>
    </message>
    <message>
        <source>探しています…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>ブローカーから応答がありません。</source>
        <translation>The broker does not answer.</translation>
    </message>
</context>
<context>
    <name>zz::control::InputOutputWindow</name>
    <message>
        <source>モニター</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>モニター停止</source>
        <translation>Stop monitor</translation>
    </message>
    <message>
        <source>ﾓﾆﾀｰ停止</source>
        <translation>Stop monitor</translation>
    </message>
    <message>
        <source>記録</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>記録停止</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>タイムライン：ホイールで拡大・縮小、Shift+ホイールかドラッグでスクロール、Spaceで一時停止</source>
        <translation>Time line: wheel to zoom, Shift+wheel or drag to scroll, Space to pause</translation>
    </message>
    <message>
        <source>記録するファイル</source>
        <translation>File to record into</translation>
    </message>
    <message>
        <source>CSVファイル(*.csv)|*.csv|すべてのファイル(*.*)|*.*</source>
        <translation>CSV files (*.csv)|*.csv|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>ファイル %1 に記録できません。</source>
        <translation>Cannot record into the file %1.</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Cause: %1</translation>
    </message>
    <message>
        <source>記録を開始しました：%1</source>
        <translation>Recording started: %1</translation>
    </message>
    <message>
        <source>アラームを検出しました。前後30秒を記録しています：%1</source>
        <translation>Alarm detected. Recording 30 s before and after: %1</translation>
    </message>
    <message>
        <source>アラームの前後30秒を記録しました：%1</source>
        <translation>Recorded 30 s before and after the alarm: %1</translation>
    </message>
    <message>
        <source>アラームの前後の記録をファイル %1 に書き込めません。原因：%2</source>
        <translation>Cannot write the record around the alarm to the file %1. Cause: %2</translation>
    </message>
    <message numerus="yes">
        <source>記録を停止しました：%1（%n件）</source>
        <translation>
            <numerusform>Recording stopped: %1 (%n row)</numerusform>
            <numerusform>Recording stopped: %1 (%n rows)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1 に書き込めないため、記録を停止しました（%n件を記録）。原因：%2</source>
        <translation>
            <numerusform>Recording stopped: the file %1 cannot be written to (%n row recorded). Cause: %2</numerusform>
            <numerusform>Recording stopped: the file %1 cannot be written to (%n rows recorded). Cause: %2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>zz::control::IoTimelineView</name>
    <message>
        <source>タイムライン</source>
        <translation>Time line</translation>
    </message>
    <message>
        <source>  通信エラー（%1）</source>
        <translation>  communication error (%1)</translation>
    </message>
    <message>
        <source>一時停止中（End：最新へ）</source>
        <translation>Paused (End: newest)</translation>
    </message>
</context>
<context>
    <name>zz::print::PrintSelectWindow</name>
    <message>
        <source>ＫＱデータ(xxxx.kqd)</source>
        <translation>KQ data (xxxx.kqd)</translation>
    </message>
    <message>
        <source>印刷設定</source>
        <translation>Print Setup</translation>
    </message>
    <message>
        <source>印刷するデータを選択して下さい。</source>
        <translation>Choose the data to print.</translation>
    </message>
    <message>
        <source>印刷するﾃﾞｰﾀの選択</source>
        <translation>Data to print</translation>
    </message>
    <message>
        <source>ﾊﾟｿｺﾝ画面に表示されているﾃﾞｰﾀ</source>
        <translation>Data shown on the screen</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙに保存したﾃﾞｰﾀ</source>
        <translation>Data saved in a file</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>ＯＫ</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>印刷するＫＱデータファイルを選択する</source>
        <translation>Choose the KQ data file to print</translation>
    </message>
    <message>
        <source>ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*</source>
        <translation>KQ data files (*.kqd)|*.kqd|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>ＫＱデータのファイル名が適切でありません。</source>
        <translation>The KQ data file name is not valid.</translation>
    </message>
    <message>
        <source>ファイル名を確認し、再度印刷して下さい。</source>
        <translation>Check the file name and print again.</translation>
    </message>
</context>
</TS>
