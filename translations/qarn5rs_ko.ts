<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CaptureFile</name>
    <message>
        <source>HOME is not set and the password database has no home directory for user %1</source>
        <translation>HOME이 설정되지 않았고 암호 데이터베이스에도 사용자 %1의 홈 디렉터리가 없습니다</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>(no ports)</source>
        <translation>(포트 없음)</translation>
    </message>
    <message>
        <source> (from QARN5RS_PORTS)</source>
        <translation> (QARN5RS_PORTS에서 읽음)</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos; ignored (qarn5rs --help lists them)</source>
        <translation>알 수 없는 옵션 &apos;%1&apos;은(는) 무시합니다 (옵션 목록: qarn5rs --help)</translation>
    </message>
    <message>
        <source>argument &apos;%1&apos; ignored: the program takes none</source>
        <translation>인수 &apos;%1&apos;은(는) 무시합니다: 이 프로그램은 인수를 받지 않습니다</translation>
    </message>
    <message>
        <source>Run on two simulated devices (qarn5rs-sim).</source>
        <translation>시뮬레이션 장치 두 대로 실행합니다 (qarn5rs-sim).</translation>
    </message>
    <message>
        <source>Tries out the QARN-5RS serial device and its RS-USB variant: finds the serial
ports COM1 to COM16 that open, opens COM1 at 9600,n,8,1 and shows every byte
the device sends. Ctrl+Shift+F runs the QARN-5RSU port search.</source>
        <translation>QARN-5RS 시리얼 장치와 그 RS-USB 모델을 시험해 보는 프로그램입니다. COM1부터
COM16까지 열리는 시리얼 포트를 찾고, COM1을 9600,n,8,1로 열어 장치가 보내는
모든 바이트를 보여 줍니다. Ctrl+Shift+F는 QARN-5RSU 포트 검색을 실행합니다.</translation>
    </message>
    <message>
        <source>Saving: Ctrl+S, or &quot;%1&quot; in the receive pane&apos;s context menu,
writes the pane&apos;s text and CR LF to the capture file, replacing it:
  %2</source>
        <translation>저장: Ctrl+S를 누르거나 수신 창의 문맥 메뉴에서 &quot;%1&quot;을 고르면 창의 텍스트와
CR LF를 캡처 파일에 씁니다. 이전 파일은 새 내용으로 바뀝니다:
  %2</translation>
    </message>
    <message>
        <source>Ports: QARN5RS_PORTS replaces the whole map of COM numbers to devices, e.g.
  QARN5RS_PORTS=COM1=/dev/ttyUSB0,COM3=/dev/pts/5
A number it does not list has no device. The map in effect%1:
  %2</source>
        <translation>포트: QARN5RS_PORTS는 COM 번호와 장치의 대응표 전체를 바꿉니다. 예:
  QARN5RS_PORTS=COM1=/dev/ttyUSB0,COM3=/dev/pts/5
여기에 없는 번호에는 장치가 없습니다. 지금 쓰는 대응표%1:
  %2</translation>
    </message>
    <message>
        <source>Demo: --demo starts two simulated devices, qarn5rs-sim from the program&apos;s
own directory, a QARN-5RS on COM1 and a QARN-5RSU on COM5, and runs the
window on them instead of the map; they end with the window.</source>
        <translation>데모: --demo는 프로그램과 같은 폴더의 qarn5rs-sim으로 시뮬레이션 장치 두 대,
COM1의 QARN-5RS와 COM5의 QARN-5RSU를 시작하고, 대응표 대신 이 장치들로 창을
실행합니다. 창을 닫으면 장치들도 끝납니다.</translation>
    </message>
    <message>
        <source>The toolkit&apos;s own options work too: -style NAME, -platform NAME,
-display HOST:N and the others that Qt programs take.</source>
        <translation>Qt 프로그램이 받는 툴킷 옵션도 쓸 수 있습니다: -style 이름, -platform 이름,
-display 호스트:N 등.</translation>
    </message>
    <message>
        <source>(none: there is no home directory)</source>
        <translation>(없음: 홈 디렉터리가 없습니다)</translation>
    </message>
    <message>
        <source> (read from the kernel)</source>
        <translation> (커널에서 읽음)</translation>
    </message>
    <message>
        <source>List the COM numbers and the devices behind them; open none.</source>
        <translation>COM 번호와 각 번호의 장치를 보여 줍니다. 포트는 열지 않습니다.</translation>
    </message>
    <message>
        <source>no serial ports</source>
        <translation>시리얼 포트 없음</translation>
    </message>
    <message>
        <source>COM numbers: COM1 to COM4 are the machine&apos;s own serial ports (ttyS0 to
ttyS3, or the board&apos;s UARTs). A USB or other added adapter gets a number
from COM5 up that stays its own, by its USB ids and serial number (or its
socket, where it has none): a free one of COM5 to COM8, which the option
buttons reach, else the one of those whose adapter is away and unseen
longest, and COM9 to COM16 only while COM5 to COM8 are all plugged in.
The numbers are kept in
  %1
Delete a device&apos;s line there to forget it. --list-ports lists them.</source>
        <translation>COM 번호: COM1부터 COM4까지는 이 컴퓨터의 시리얼 포트입니다 (ttyS0부터 ttyS3,
또는 보드의 UART). USB 등 추가한 어댑터는 COM5부터 자기 번호를 받아 계속
씁니다. 번호는 USB ID와 일련번호(없으면 꽂은 자리)로 정해집니다. 새 어댑터는
옵션 버튼이 닿는 COM5부터 COM8 중 빈 번호를, 빈 번호가 없으면 그중 빠져 있으면서
가장 오래 보이지 않은 어댑터의 번호를 받고, COM5부터 COM8까지가 모두 꽂혀 있을
때만 COM9부터 COM16 중에서 받습니다. 번호는 다음 파일에 남습니다:
  %1
장치를 잊게 하려면 그 파일에서 해당 줄을 지우십시오. --list-ports로 목록을 봅니다.</translation>
    </message>
    <message>
        <source>Session log: --log FILE, or Ctrl+L and &quot;%1&quot; in the receive pane&apos;s context
menu, records every write to the device and every block read from it, one
line each with the local time, &gt; to the device, &lt; from it, the bytes in hex
and as the pane shows them; events (port opened, lost, back, DTR and RTS)
as lines beginning with #. The file is made with mode 0600 and appended
to; a link in its place is refused. Recording stops at %2 MiB or a full disk.</source>
        <translation>세션 기록: --log 파일, 또는 Ctrl+L이나 수신 창 문맥 메뉴의 &quot;%1&quot;은 장치에 쓴 것과
장치에서 읽은 블록을 하나에 한 줄씩 기록합니다. 줄마다 현지 시각, 장치로 가면 &gt;,
장치에서 오면 &lt;, 바이트의 16진수와 창에 보이는 모양이 들어갑니다. 사건(포트 열림,
끊김, 돌아옴, DTR과 RTS)은 #로 시작하는 줄입니다. 파일은 모드 0600으로 만들고 뒤에
덧붙이며, 그 자리에 링크가 있으면 거부합니다. %2 MiB에 이르거나 디스크가 차면 기록을 멈춥니다.</translation>
    </message>
    <message>
        <source>Without the window: --send enq|read|version sends the command on --port
(default COM1) as the program opens it at start, waits at most --timeout
milliseconds (default %1) for the answer to end at its CR (ENQ: at its ACK)
and prints it as the pane shows it, or in hex with --hex; --log FILE records
it. Exit status: 0 answered, 1 no complete answer in time (what came is
printed), 2 the port could not be opened, 64 a usage error, 73 the log
could not be opened. --find sends ENQ to each port that opens and prints
those that answered ACK; exit status 0 when any did, else 1.</source>
        <translation>창 없이: --send enq|read|version은 시작할 때처럼 연 --port(기본 COM1)로 명령을
보내고, 응답이 CR(ENQ는 ACK)로 끝나기를 최대 --timeout 밀리초(기본 %1) 기다려
창에 보이는 모양으로, --hex이면 16진수로 출력합니다. --log 파일로 기록합니다.
종료 상태: 0 응답 받음, 1 제시간에 완전한 응답 없음(받은 것은 출력), 2 포트를 열지
못함, 64 사용법 오류, 73 기록 파일을 열지 못함. --find는 열리는 포트마다 ENQ를
보내고 ACK로 응답한 포트를 출력합니다. 하나라도 응답하면 종료 상태 0, 아니면 1.</translation>
    </message>
    <message>
        <source>qarn5rs --help lists the options</source>
        <translation>옵션 목록: qarn5rs --help</translation>
    </message>
    <message>
        <source>--%1 goes with --send</source>
        <translation>--%1은(는) --send와 함께 씁니다</translation>
    </message>
    <message>
        <source>--send and --find go one at a time</source>
        <translation>--send와 --find는 한 번에 하나만 씁니다</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>알 수 없는 옵션 &apos;%1&apos;</translation>
    </message>
    <message>
        <source>argument &apos;%1&apos;: the program takes none</source>
        <translation>인수 &apos;%1&apos;: 이 프로그램은 인수를 받지 않습니다</translation>
    </message>
    <message>
        <source>--log goes with --send or the window, not --find</source>
        <translation>--log는 --send나 창과 함께 쓰며 --find와는 쓰지 않습니다</translation>
    </message>
    <message>
        <source>--send takes enq, read or version, not &apos;%1&apos;</source>
        <translation>--send에는 enq, read, version 중 하나를 씁니다 (&apos;%1&apos;은(는) 아님)</translation>
    </message>
    <message>
        <source>--port takes COM1 to COM16, not &apos;%1&apos;</source>
        <translation>--port에는 COM1부터 COM16까지를 씁니다 (&apos;%1&apos;은(는) 아님)</translation>
    </message>
    <message>
        <source>--timeout takes milliseconds from 1 to 3600000, not &apos;%1&apos;</source>
        <translation>--timeout에는 1부터 3600000까지의 밀리초를 씁니다 (&apos;%1&apos;은(는) 아님)</translation>
    </message>
    <message>
        <source>Record the session to FILE (appended; mode 0600).</source>
        <translation>세션을 파일에 기록합니다 (뒤에 덧붙임, 모드 0600).</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>Without the window: send enq, read or version and print the answer.</source>
        <translation>창 없이: enq, read, version 중 하나를 보내고 응답을 출력합니다.</translation>
    </message>
    <message>
        <source>COMMAND</source>
        <translation>명령</translation>
    </message>
    <message>
        <source>The port for --send (default COM1).</source>
        <translation>--send의 포트 (기본 COM1).</translation>
    </message>
    <message>
        <source>COMn</source>
        <translation>COMn</translation>
    </message>
    <message>
        <source>How long --send waits for the answer, in milliseconds (default 1000).</source>
        <translation>--send가 응답을 기다리는 시간, 밀리초 (기본 1000).</translation>
    </message>
    <message>
        <source>MS</source>
        <translation>밀리초</translation>
    </message>
    <message>
        <source>--send prints the answer in hex.</source>
        <translation>--send가 응답을 16진수로 출력합니다.</translation>
    </message>
    <message>
        <source>Without the window: list the ports whose device answers ENQ.</source>
        <translation>창 없이: 장치가 ENQ에 응답하는 포트를 보여 줍니다.</translation>
    </message>
    <message>
        <source>The capture file is UTF-8, the system&apos;s encoding, while the pane shows each
received byte from 80 to FF as its character in the Windows-1252 code page:
such a byte is saved as that character in UTF-8, two or three bytes, not as
the byte itself.</source>
        <translation>캡처 파일은 시스템 인코딩인 UTF-8이고, 수신 창은 80~FF의 수신 바이트를
Windows-1252 코드 페이지의 문자로 보여 줍니다. 그런 바이트는 바이트 그대로가
아니라 그 문자의 UTF-8(2~3바이트)로 저장됩니다.</translation>
    </message>
    <message>
        <source>Remote ports: a COM number can stand for a serial port on another machine
that a server gives over RFC 2217 (Telnet com-port control), one line a
port in
  %1
the number and the URL, blank lines and lines beginning with # skipped:
  COM6 rfc2217://HOST:PORT
  COM7 rfc2217+tls://HOST:PORT?ca=/path/ca.pem&amp;cert=/path/me.pem&amp;key=/path/me.key
over TLS: the server&apos;s certificate checked against ca= (else the system&apos;s CAs)
and HOST; cert= and key= a client certificate, the key yours and mode 600.
It is read again when it changes, and only while it and its directory are
yours and nobody else may write them; a line it cannot use is said on
standard error. Its numbers are never given to a device here, and one that
the board&apos;s own serial port holds is refused. With QARN5RS_PORTS set, the
file is not read: COM6=rfc2217://HOST:PORT goes in the map instead.</source>
        <translation>원격 포트: COM 번호는 서버가 RFC 2217(텔넷 COM 포트 제어)로 내주는 다른
컴퓨터의 시리얼 포트를 가리킬 수 있습니다. 다음 파일에 한 줄에 한 포트씩
  %1
번호와 URL을 적습니다(빈 줄과 #으로 시작하는 줄은 건너뜁니다):
  COM6 rfc2217://HOST:PORT
  COM7 rfc2217+tls://HOST:PORT?ca=/path/ca.pem&amp;cert=/path/me.pem&amp;key=/path/me.key
TLS로는 서버의 인증서를 ca=(없으면 시스템의 CA)와 HOST로 확인합니다. cert=와
key=는 클라이언트 인증서이며, 키는 사용자의 것이고 모드 600이어야 합니다.
파일이 바뀌면 다시 읽으며, 파일과 그 디렉터리가 사용자의 것이고 다른 누구도
쓸 수 없을 때만 읽습니다. 쓸 수 없는 줄은 표준 오류로 알립니다. 이 번호는 이
컴퓨터의 장치에 주지 않으며, 보드 자체의 시리얼 포트가 가진 번호는 거부합니다.
QARN5RS_PORTS가 설정되어 있으면 이 파일은 읽지 않습니다. 그때는
COM6=rfc2217://HOST:PORT를 맵에 넣습니다.</translation>
    </message>
</context>
<context>
    <name>Demo</name>
    <message>
        <source>demo: COM1 = simulated QARN-5RS (%1), COM5 = simulated QARN-5RSU (%2); closing the window or Ctrl+C ends them</source>
        <translation>데모: COM1 = 시뮬레이션 QARN-5RS (%1), COM5 = 시뮬레이션 QARN-5RSU (%2). 창을 닫거나 Ctrl+C를 누르면 끝납니다</translation>
    </message>
    <message>
        <source>simulated QARN-5RS</source>
        <translation>시뮬레이션 QARN-5RS</translation>
    </message>
    <message>
        <source>simulated QARN-5RSU</source>
        <translation>시뮬레이션 QARN-5RSU</translation>
    </message>
</context>
<context>
    <name>DemoDevices</name>
    <message>
        <source>--demo needs the simulator %1, which is not there</source>
        <translation>--demo에는 시뮬레이터 %1이(가) 필요한데 없습니다</translation>
    </message>
    <message>
        <source>the simulated device on %1 did not start (%2)</source>
        <translation>%1의 시뮬레이션 장치가 시작되지 않았습니다 (%2)</translation>
    </message>
    <message>
        <source>the simulated device on %1 did not end</source>
        <translation>%1의 시뮬레이션 장치가 끝나지 않았습니다</translation>
    </message>
</context>
<context>
    <name>DeviceWatcher</name>
    <message>
        <source>udev&apos;s monitor would not start (%1); watching /dev</source>
        <translation>udev 모니터를 시작하지 못했습니다 (%1). 대신 /dev를 지켜봅니다</translation>
    </message>
    <message>
        <source>cannot watch %1 (%2): a device that appears there later is not seen</source>
        <translation>%1을(를) 지켜볼 수 없습니다 (%2): 나중에 그곳에 나타나는 장치는 알아채지 못합니다</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>no display found: start it in a desktop session, set DISPLAY or WAYLAND_DISPLAY, or run it with -platform offscreen</source>
        <translation>디스플레이를 찾지 못했습니다: 데스크톱 세션에서 시작하거나, DISPLAY 또는 WAYLAND_DISPLAY를 설정하거나, -platform offscreen으로 실행하십시오</translation>
    </message>
</context>
<context>
    <name>OpenReason</name>
    <message>
        <source>lock file %1</source>
        <translation>잠금 파일 %1</translation>
    </message>
    <message>
        <source>held by another program</source>
        <translation>다른 프로그램이 사용 중</translation>
    </message>
    <message>
        <source>held by another program: %1</source>
        <translation>다른 프로그램이 사용 중: %1</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>권한 없음</translation>
    </message>
    <message>
        <source>line settings refused: %1</source>
        <translation>회선 설정을 받아들이지 않음: %1</translation>
    </message>
    <message>
        <source>not there</source>
        <translation>장치 없음</translation>
    </message>
    <message>
        <source>not a serial device</source>
        <translation>시리얼 장치가 아님</translation>
    </message>
    <message>
        <source>cannot open: %1</source>
        <translation>열 수 없음: %1</translation>
    </message>
    <message>
        <source>no device in the port map</source>
        <translation>포트 대응표에 장치 없음</translation>
    </message>
    <message>
        <source>permission denied: the device is for group %1; join it (sudo adduser $USER %1) and log in again</source>
        <translation>권한 없음: 이 장치는 %1 그룹의 것입니다. 그룹에 들어간 뒤(sudo adduser $USER %1) 다시 로그인하십시오</translation>
    </message>
    <message>
        <source>held: %1 is a FIFO, not a lock file</source>
        <translation>사용 중으로 봄: %1은(는) 잠금 파일이 아니라 FIFO입니다</translation>
    </message>
    <message>
        <source>held: %1 is a symbolic link, not a lock file</source>
        <translation>사용 중으로 봄: %1은(는) 잠금 파일이 아니라 심볼릭 링크입니다</translation>
    </message>
    <message>
        <source>held: %1 is a directory, not a lock file</source>
        <translation>사용 중으로 봄: %1은(는) 잠금 파일이 아니라 디렉터리입니다</translation>
    </message>
    <message>
        <source>held: %1 is a socket, not a lock file</source>
        <translation>사용 중으로 봄: %1은(는) 잠금 파일이 아니라 소켓입니다</translation>
    </message>
    <message>
        <source>held: %1 is a device, not a lock file</source>
        <translation>사용 중으로 봄: %1은(는) 잠금 파일이 아니라 장치입니다</translation>
    </message>
    <message>
        <source>held: %1 is not a lock file</source>
        <translation>사용 중으로 봄: %1은(는) 잠금 파일이 아닙니다</translation>
    </message>
    <message>
        <source>held by a stale lock of user %1 that we may not remove: lock file %2 (pid %3 has ended)</source>
        <translation>사용자 %1의 오래된 잠금 때문에 사용 중이며, 이 잠금은 지울 수 없습니다: 잠금 파일 %2 (pid %3은(는) 이미 끝났습니다)</translation>
    </message>
    <message>
        <source>the system console</source>
        <translation>시스템 콘솔</translation>
    </message>
</context>
<context>
    <name>PemFile</name>
    <message>
        <source>key file %1 belongs to another user</source>
        <translation>키 파일 %1의 소유자가 다른 사용자임</translation>
    </message>
    <message>
        <source>key file %1 is open to group or others (mode %2): chmod 600 it</source>
        <translation>키 파일 %1이(가) 그룹이나 다른 사용자에게 열려 있음(모드 %2): chmod 600으로 바꾸십시오</translation>
    </message>
    <message>
        <source>CA file %1 may be changed by another user</source>
        <translation>CA 파일 %1을(를) 다른 사용자가 바꿀 수 있음</translation>
    </message>
    <message>
        <source>%1 is not a plain file</source>
        <translation>%1은(는) 일반 파일이 아님</translation>
    </message>
    <message>
        <source>%1 is too large for a PEM file</source>
        <translation>%1은(는) PEM 파일로는 너무 큼</translation>
    </message>
    <message>
        <source>key file %1 is a symbolic link</source>
        <translation>키 파일 %1은(는) 심볼릭 링크임</translation>
    </message>
    <message>
        <source>%1 holds no PEM certificate</source>
        <translation>%1에 PEM 인증서가 없음</translation>
    </message>
    <message>
        <source>key file %1 needs a passphrase</source>
        <translation>키 파일 %1에는 암호 문구가 필요함</translation>
    </message>
    <message>
        <source>%1 holds no PEM private key</source>
        <translation>%1에 PEM 개인 키가 없음</translation>
    </message>
</context>
<context>
    <name>PortMap</name>
    <message>
        <source>expected COMn=device</source>
        <translation>COMn=장치 형식이어야 합니다</translation>
    </message>
    <message>
        <source>port must be COM1 to COM16</source>
        <translation>포트는 COM1부터 COM16까지입니다</translation>
    </message>
    <message>
        <source>no device named</source>
        <translation>장치 이름이 없습니다</translation>
    </message>
    <message>
        <source>port given twice</source>
        <translation>같은 포트가 두 번 있습니다</translation>
    </message>
    <message>
        <source>QARN5RS_PORTS: ignored %1</source>
        <translation>QARN5RS_PORTS: 무시한 항목 %1</translation>
    </message>
</context>
<context>
    <name>PortNumbers</name>
    <message>
        <source>%1; the port numbers start afresh</source>
        <translation>%1. 포트 번호를 처음부터 다시 매깁니다</translation>
    </message>
    <message>
        <source>%1: line %2 not understood; the file is written anew without it</source>
        <translation>%1: %2번째 줄을 알 수 없습니다. 그 줄을 빼고 파일을 새로 씁니다</translation>
    </message>
    <message>
        <source>the port numbers are not kept: %1</source>
        <translation>포트 번호를 저장하지 못했습니다: %1</translation>
    </message>
    <message>
        <source>there is no home directory</source>
        <translation>홈 디렉터리가 없습니다</translation>
    </message>
    <message>
        <source>%1: another process has held its directory&apos;s lock for %2 s; the numbers are given without it</source>
        <translation>%1: 다른 프로세스가 이 디렉터리의 잠금을 %2초 동안 쥐고 있어 잠금 없이 번호를 매깁니다</translation>
    </message>
</context>
<context>
    <name>PortRegistry</name>
    <message>
        <source>%1 is the board&apos;s own port %2; the line is ignored</source>
        <translation>%1은(는) 보드 자체의 포트 %2입니다. 이 줄은 무시합니다</translation>
    </message>
</context>
<context>
    <name>Ports</name>
    <message>
        <source>serial number %1</source>
        <translation>일련번호 %1</translation>
    </message>
    <message>
        <source>kept for a device not plugged in</source>
        <translation>꽂혀 있지 않은 장치의 번호</translation>
    </message>
    <message>
        <source># number	device	driver	identity	product	held by</source>
        <translation># 번호	장치	드라이버	식별자	제품	사용 중인 프로그램</translation>
    </message>
    <message>
        <source>remote port over %1</source>
        <translation>%1 원격 포트</translation>
    </message>
    <message>
        <source>server %1</source>
        <translation>서버 %1</translation>
    </message>
    <message>
        <source>certificate %1</source>
        <translation>인증서 %1</translation>
    </message>
</context>
<context>
    <name>PrivateFile</name>
    <message>
        <source>%1: not a directory of ours that only we may write</source>
        <translation>%1: 우리만 쓸 수 있는 우리 디렉터리가 아닙니다</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>심볼릭 링크입니다</translation>
    </message>
    <message>
        <source>%1: not a plain file</source>
        <translation>%1: 일반 파일이 아닙니다</translation>
    </message>
    <message>
        <source>%1: larger than %2 bytes</source>
        <translation>%1: %2바이트보다 큽니다</translation>
    </message>
    <message>
        <source>%1: not a file of ours that only we may write</source>
        <translation>%1: 우리만 쓸 수 있는 우리 파일이 아닙니다</translation>
    </message>
</context>
<context>
    <name>QARN5RS</name>
    <message>
        <source>there is no serial port here; qarn5rs --demo tries the program on two simulated devices</source>
        <translation>이 컴퓨터에는 시리얼 포트가 없습니다. qarn5rs --demo로 시뮬레이션 장치 두 개에서 프로그램을 써 볼 수 있습니다</translation>
    </message>
</context>
<context>
    <name>RecordAction</name>
    <message>
        <source>recording the session to %1</source>
        <translation>세션을 %1에 기록합니다</translation>
    </message>
    <message>
        <source>the session is not recorded: %1</source>
        <translation>세션을 기록하지 않습니다: %1</translation>
    </message>
    <message>
        <source>recording stopped: %1</source>
        <translation>기록을 멈췄습니다: %1</translation>
    </message>
    <message>
        <source>The session is not recorded:
%1</source>
        <translation>세션을 기록하지 않습니다:
%1</translation>
    </message>
    <message>
        <source>&amp;Record session…</source>
        <translation>세션 기록(&amp;R)…</translation>
    </message>
    <message>
        <source>Record session</source>
        <translation>세션 기록</translation>
    </message>
    <message>
        <source>Session logs (*.log);;All files (*)</source>
        <translation>세션 기록 (*.log);;모든 파일 (*)</translation>
    </message>
</context>
<context>
    <name>RecvPane</name>
    <message>
        <source>the receive pane passed %1 characters; from now on its oldest lines are dropped as more comes, and a capture holds what the pane holds</source>
        <translation>수신 창이 %1자를 넘었습니다. 이제부터 새 내용이 들어올 때마다 가장 오래된 줄을 버리며, 저장하면 창에 남은 내용만 저장됩니다</translation>
    </message>
</context>
<context>
    <name>RemoteAddress</name>
    <message>
        <source>expected rfc2217://HOST:PORT</source>
        <translation>rfc2217://HOST:PORT 형식이어야 합니다</translation>
    </message>
    <message>
        <source>rfc2217:// takes no options</source>
        <translation>rfc2217://에는 옵션을 붙일 수 없습니다</translation>
    </message>
    <message>
        <source>a port number 1 to 65535 is needed</source>
        <translation>1부터 65535까지의 포트 번호가 필요합니다</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot; (there are ca=, cert= and key=)</source>
        <translation>알 수 없는 옵션 &quot;%1&quot; (ca=, cert=, key=가 있습니다)</translation>
    </message>
    <message>
        <source>%1= given twice</source>
        <translation>%1=이(가) 두 번 주어짐</translation>
    </message>
    <message>
        <source>%1= needs a file</source>
        <translation>%1=에는 파일이 필요합니다</translation>
    </message>
    <message>
        <source>%1= needs an absolute path</source>
        <translation>%1=에는 절대 경로가 필요합니다</translation>
    </message>
    <message>
        <source>cert= needs key= with it</source>
        <translation>cert=에는 key=가 함께 필요합니다</translation>
    </message>
    <message>
        <source>key= needs cert= with it</source>
        <translation>key=에는 cert=가 함께 필요합니다</translation>
    </message>
    <message>
        <source>only rfc2217:// and rfc2217+tls:// are supported</source>
        <translation>rfc2217://와 rfc2217+tls://만 지원합니다</translation>
    </message>
</context>
<context>
    <name>RemoteBackend</name>
    <message>
        <source>the server offers no port control</source>
        <translation>서버가 포트 제어를 제공하지 않음</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>서버가 연결을 끊음</translation>
    </message>
    <message>
        <source>no answer from %1 within %2 s</source>
        <translation>%2초 안에 %1에서 응답 없음</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>연결 거부됨</translation>
    </message>
    <message>
        <source>host %1 not found</source>
        <translation>호스트 %1을(를) 찾을 수 없음</translation>
    </message>
    <message>
        <source>%1: the server did not confirm %2 within %3 s; taken as not confirmed</source>
        <translation>%1: 서버가 %3초 안에 %2을(를) 확인하지 않음; 확인되지 않은 것으로 봅니다</translation>
    </message>
    <message>
        <source>the server refused a second client</source>
        <translation>서버가 두 번째 클라이언트를 거부함</translation>
    </message>
    <message>
        <source>not connected yet</source>
        <translation>아직 연결되지 않음</translation>
    </message>
    <message>
        <source>the server takes nothing</source>
        <translation>서버가 아무것도 받지 않음</translation>
    </message>
</context>
<context>
    <name>RemoteFile</name>
    <message>
        <source>%1: line %2: %3</source>
        <translation>%1: %2번째 줄: %3</translation>
    </message>
    <message>
        <source>%1; no remote ports are read from it</source>
        <translation>%1. 이 파일에서 원격 포트를 읽지 않습니다</translation>
    </message>
    <message>
        <source>expected COMn and an rfc2217:// URL</source>
        <translation>COMn과 rfc2217:// URL이 있어야 합니다</translation>
    </message>
    <message>
        <source>%1 is not a port number (COM1 to COM16)</source>
        <translation>%1은(는) 포트 번호가 아닙니다 (COM1부터 COM16까지)</translation>
    </message>
    <message>
        <source>not an rfc2217 URL</source>
        <translation>rfc2217 URL이 아닙니다</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 given twice</source>
        <translation>%1이(가) 두 번 있습니다</translation>
    </message>
</context>
<context>
    <name>RemoteTls</name>
    <message>
        <source>certificate not trusted: %1, issued by %2</source>
        <translation>신뢰할 수 없는 인증서: %1, 발급자 %2</translation>
    </message>
    <message>
        <source>certificate expired: %1, valid until %2</source>
        <translation>만료된 인증서: %1, 유효 기한 %2</translation>
    </message>
    <message>
        <source>certificate not valid yet: %1, valid from %2</source>
        <translation>아직 유효하지 않은 인증서: %1, 유효 시작 %2</translation>
    </message>
    <message>
        <source>host name does not match: %1, the certificate is for %2</source>
        <translation>호스트 이름이 일치하지 않음: %1, 인증서의 대상은 %2</translation>
    </message>
    <message>
        <source>certificate refused: %1</source>
        <translation>인증서 거부됨: %1</translation>
    </message>
    <message>
        <source>TLS is not available here: %1</source>
        <translation>이 시스템에서는 TLS를 쓸 수 없음: %1</translation>
    </message>
    <message>
        <source>the server does not speak TLS (a plain rfc2217:// port?): %1</source>
        <translation>서버가 TLS를 쓰지 않음 (평문 rfc2217:// 포트입니까?): %1</translation>
    </message>
    <message>
        <source>the server ended the TLS session at once (does it want a client certificate, cert= and key=?)</source>
        <translation>서버가 TLS 세션을 바로 끝냄 (클라이언트 인증서 cert=와 key=가 필요합니까?)</translation>
    </message>
    <message>
        <source>the server ended the TLS session at once (does it refuse the client certificate %1?)</source>
        <translation>서버가 TLS 세션을 바로 끝냄 (클라이언트 인증서 %1을(를) 거부합니까?)</translation>
    </message>
    <message>
        <source>TLS failed: %1</source>
        <translation>TLS 실패: %1</translation>
    </message>
    <message>
        <source>the server speaks TLS: use %1</source>
        <translation>서버가 TLS를 씀: %1을(를) 쓰십시오</translation>
    </message>
    <message>
        <source>TLS could not be set up with the client certificate %1 and the key %2: are they a pair? (%3)</source>
        <translation>클라이언트 인증서 %1과(와) 키 %2(으)로 TLS를 준비할 수 없음: 한 쌍이 맞습니까? (%3)</translation>
    </message>
</context>
<context>
    <name>SaveAction</name>
    <message>
        <source>&amp;Save to savemsr.txt</source>
        <translation>savemsr.txt로 저장(&amp;S)</translation>
    </message>
    <message>
        <source>Saved: %1</source>
        <translation>저장했습니다: %1</translation>
    </message>
    <message>
        <source>No space left on the disk.</source>
        <translation>디스크에 남은 공간이 없습니다.</translation>
    </message>
    <message>
        <source>Disk quota exceeded.</source>
        <translation>디스크 사용 한도를 넘었습니다.</translation>
    </message>
    <message>
        <source>File size limit exceeded.</source>
        <translation>파일 크기 한도를 넘었습니다.</translation>
    </message>
    <message>
        <source>No permission to write.</source>
        <translation>쓰기 권한이 없습니다.</translation>
    </message>
    <message>
        <source>Read-only file system.</source>
        <translation>읽기 전용 파일 시스템입니다.</translation>
    </message>
    <message>
        <source>The folder does not exist.</source>
        <translation>폴더가 없습니다.</translation>
    </message>
    <message>
        <source>Part of the path is not a folder.</source>
        <translation>경로에 폴더가 아닌 것이 있습니다.</translation>
    </message>
    <message>
        <source>A folder of that name is in the way.</source>
        <translation>같은 이름의 폴더가 있습니다.</translation>
    </message>
    <message>
        <source>Input/output error.</source>
        <translation>입출력 오류입니다.</translation>
    </message>
    <message>
        <source>Could not save: %1</source>
        <translation>저장하지 못했습니다: %1</translation>
    </message>
    <message>
        <source>The earlier file is unchanged.</source>
        <translation>이전 파일은 바뀌지 않았습니다.</translation>
    </message>
    <message>
        <source>savemsr.txt was not saved: there is no home directory to save it in.
%1</source>
        <translation>savemsr.txt를 저장하지 못했습니다: 저장할 홈 디렉터리가 없습니다.
%1</translation>
    </message>
</context>
<context>
    <name>ScriptCommands</name>
    <message>
        <source>COM%1: the port was lost before the answer was complete</source>
        <translation>COM%1: 응답이 끝나기 전에 포트 연결이 끊겼습니다</translation>
    </message>
    <message>
        <source>COM%1: no complete answer within %2 ms</source>
        <translation>COM%1: %2 ms 안에 완전한 응답이 없습니다</translation>
    </message>
</context>
<context>
    <name>SessionLog</name>
    <message>
        <source>recording stopped: %1</source>
        <translation>기록을 멈췄습니다: %1</translation>
    </message>
    <message>
        <source>recording stopped: the log reached its limit of %1 MiB</source>
        <translation>기록을 멈췄습니다: 기록 파일이 한도 %1 MiB에 이르렀습니다</translation>
    </message>
    <message>
        <source>%1: a symbolic link is in the log&apos;s place</source>
        <translation>%1: 기록 파일 자리에 심볼릭 링크가 있습니다</translation>
    </message>
    <message>
        <source>%1: not a regular file</source>
        <translation>%1: 일반 파일이 아닙니다</translation>
    </message>
    <message>
        <source>%1: the file belongs to another user</source>
        <translation>%1: 다른 사용자의 파일입니다</translation>
    </message>
    <message>
        <source>%1: the file has other names (hard links)</source>
        <translation>%1: 이 파일에는 다른 이름(하드 링크)이 있습니다</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>The port is not open.</source>
        <translation>통신포트가 열려 있지 않습니다.</translation>
    </message>
    <message>
        <source>Connection to port %1 lost.</source>
        <translation>%1 포트 연결이 끊어졌습니다.</translation>
    </message>
    <message>
        <source>Write to port %1 failed: %2</source>
        <translation>%1 포트에 쓰지 못했습니다: %2</translation>
    </message>
</context>
<context>
    <name>WriteReason</name>
    <message>
        <source>the line has stopped taking bytes</source>
        <translation>회선이 더 이상 바이트를 받지 않습니다</translation>
    </message>
    <message>
        <source>more than %1 bytes wait for the line</source>
        <translation>회선으로 보낼 바이트가 %1개를 넘게 밀려 있습니다</translation>
    </message>
</context>
</TS>
