<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Qt's own texts that Qt's Japanese translation (qtbase_ja) leaves in
     English, as the programs' help shows them. Kept by hand: lupdate does
     not touch this file. -->
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>この説明を表示します。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Qt のオプションを含めた説明を表示します。</translation>
    </message>
</context>
</TS>
