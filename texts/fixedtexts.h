#pragma once
// The window's own texts: its title, its controls' captions, the status
// line's texts, the messages of the line's set-up and their boxes' caption.
// Operators have always read them so, byte for byte and Korean included, in
// every language: they never go through translation. Everything else the
// program says is English in the code, translated by the catalogues in
// translations/ (tr(), QCoreApplication::translate).
//
// Header only, so that the serial line, the device dialogue and the window
// all take their words from here without depending on one another.

// The window's title, and the caption of every message box.
inline constexpr const char* kWindowTitle = "QARN-5RS DEMO PROGRAM 2007년10월15일";
inline constexpr const char* kAppTitle = "qarn-5rs";

// Captions, by control.
inline constexpr const char* kCaptionComport = "통신포트";
inline constexpr const char* kCaptionOptcom[8] = {"COM1", "COM2", "COM3", "COM4",
                                                  "COM5", "COM6", "COM7", "COM8"};
inline constexpr const char* kCaptionChkdtr = "DTR";
inline constexpr const char* kCaptionChkrts = "RTS";
inline constexpr const char* kCaptionFrame1 = "검색 통신포트";
inline constexpr const char* kCaptionSearchQarn5rsu = "QARN-5RSU 포트 검색";
inline constexpr const char* kCaptionCmdread = "READ명령";
inline constexpr const char* kCaptionCmdEnq = "Enq";
inline constexpr const char* kCaptionCmdRsusbVersion = "RS-USB Version";
inline constexpr const char* kCaptionCmdPortSearch = "포트검색";

// The status line: the device's line settings (also the serial-port
// object's initial Settings), "COM3 PORT ON", the confirmed port
// ("QARN-5RSU 연결된 포트 COM3") and the version query's text.
inline constexpr const char* kDeviceSettings = "9600,n,8,1";
inline constexpr const char* kPortOnSuffix = " PORT ON";
inline constexpr const char* kConnectedPrefix = "QARN-5RSU 연결된 포트 COM";
inline constexpr const char* kVersionStatus = "QARN-5RSUSB Version 확인 [ ESC + # ]";

// Messages, each in a modal box captioned kAppTitle.
inline constexpr const char* kNoCom1Message = "COM 1 통신포트 없습니다.";
inline constexpr const char* kNoSuchPortMessage = "존제 하지 않는 통신포트 입니다.";
