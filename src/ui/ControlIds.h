#pragma once
// The control ids of the terminal window (template 102), the one place where
// their numbers are written. A plain enum, so that an id passes wherever the
// dialog classes take an int. The about box's two controls are the unnumbered
// icon (IDC_STATIC) and the OK button (IDOK), named where they are defined.

enum ControlId : int {
    // Port settings, framed by "设置".
    IDC_PORT = 1000,              // drop-down list: COM1 to COM5
    IDC_BAUD = 1001,              // drop-down list: baud rate
    IDC_PARITY = 1020,            // drop-down list: NONE, ODD, EVEN
    IDC_DATA_BITS = 1021,         // drop-down list: 8, 7, 6
    IDC_STOP_BITS = 1022,         // drop-down list: 1, 2
    IDC_PORT_LABEL = 1054,        // "串  口"
    IDC_BAUD_LABEL = 1055,        // "波特率"
    IDC_PARITY_LABEL = 1056,      // "校验位"
    IDC_DATA_BITS_LABEL = 1057,   // "数据位"
    IDC_STOP_BITS_LABEL = 1058,   // "停止位"
    IDC_PORT_ICON = 1035,         // picture of the port: open or closed
    IDC_OPEN_CLOSE = 1005,        // "关闭串口" / "打开串口"

    // Receiving.
    IDC_RECEIVE_AREA = 1009,      // everything received, as text or hexadecimal
    IDC_HEX_DISPLAY = 1006,       // check box "十六进制"
    IDC_CLEAR_RECEIVE = 1007,     // "清空接收"
    IDC_STOP_DISPLAY = 1008,      // "停止显示" / "继续显示"
    IDC_AUTO_CLEAR = 1037,        // check box "自动清空"
    IDC_SAVE_DATA = 1026,         // "保存数据"
    IDC_SAVE_PATH = 1027,         // read-only field: the save folder
    IDC_CHOOSE_SAVE_PATH = 1028,  // "选择路径"

    // Sending.
    IDC_SEND_AREA = 1012,         // what to send, as text or hexadecimal pairs
    IDC_MANUAL_SEND = 1010,       // "手动发送"
    IDC_HEX_SEND = 1013,          // check box "十六进制发送"
    IDC_AUTO_SEND = 1014,         // check box "自动发送"
    IDC_SEND_PERIOD = 1011,       // period of periodic sending in ms
    IDC_SEND_PERIOD_LABEL = 1051, // "发送周期(ms)"
    IDC_CLEAR_SEND = 1018,        // "清空重填"
    IDC_CHOOSE_SEND_FILE = 1030,  // "选择发送文件"
    IDC_SEND_FILE_PATH = 1031,    // read-only field: the file to send, its progress
    IDC_SEND_FILE = 1032,         // "发送文件"

    // Status line and counters.
    IDC_STATUS = 1004,            // "COM1状态：打开，9600,N,8,1"
    IDC_RECEIVE_COUNT = 1040,     // "接收计数：0"
    IDC_SEND_COUNT = 1049,        // "发送计数：0"
    IDC_RESET_COUNTS = 1041,      // "计数清零"

    // The rest of the window.
    IDC_WEB_LINK = 1023,          // the maker's web address
    IDC_MAIL_LINK = 1053,         // hidden "eMail" link
    IDC_MAIL_ICON = 1015,         // hidden picture beside the mail link
    IDC_PIN = 1059,               // push pin: keep the window on top
    IDC_EXIT = 1043,              // "退出"
    IDC_ABOUT = 1060,             // hidden, disabled "关于"
};
