#pragma once
// The window's controls, where they stand and in which order Tab visits
// them. Places are fixed pixels inside the control's container: the window
// has no layout, so resizing it moves nothing.
#include "fixedtexts.h"
#include <QSize>
#include <array>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class CheckBox;
class OptionButton;
class RecvPane;

inline constexpr QSize kClientSize{738, 345};

struct MainControls {
    QLabel* Label;
    RecvPane* txtrecv;
    QGroupBox* comport;
    std::array<OptionButton*, 8> Optcom; // Optcom1 .. Optcom8
    QGroupBox* Frame2;
    CheckBox* chkdtr;
    CheckBox* chkrts;
    QGroupBox* Frame1;
    QListWidget* list_port;
    QPushButton* cmd_search_qarn5rsu;
    QPushButton* cmdread;
    QPushButton* cmd_enq;
    QPushButton* cmd_rsusb_version;
    QPushButton* cmd_port_search;
};

// Creates every control as a child of window (or of its frame), sets its
// geometry, caption and settings, and chains the tab order.
MainControls buildMainControls(QWidget* window);
