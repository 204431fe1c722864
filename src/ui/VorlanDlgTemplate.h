#pragma once
#include "dialog/DialogTemplate.h"

// Template 102: the terminal window, with the lists' initial items.
extern const DialogTemplate g_dlgVorlan;

// The maker's addresses shown by the window's links.
inline constexpr QStringView kWebAddress = u"http://www.vorlan.example";
inline constexpr QStringView kSalesMail = u"sales@vorlan.example";
