#pragma once
// The parity, data bits and stop bits the window's lists offer, in item
// order. The lists' items are made from these tables (VorlanDlgTemplate.cpp),
// a list's position reads back the value it shows (VorlanDlgSettings.cpp),
// and the command line takes the same words (src/app). The first of each is
// the window's start-up choice.
#include <QLatin1String>
#include <QStringView>

#include <array>

template <class T>
struct LineChoice {
    T value;
    QStringView item;  // as the window's list shows it
    QLatin1String word; // as the command line takes it; empty: not offered there
};

inline constexpr std::array<LineChoice<char>, 3> kParities{{
    {'N', u"NONE", QLatin1String("N")},
    {'O', u"ODD", QLatin1String("O")},
    {'E', u"EVEN", QLatin1String("E")},
}};

// The two empty items at the end give 3 and 4, their own positions: the
// engine then reports that the line cannot take them.
inline constexpr std::array<LineChoice<int>, 5> kDataBits{{
    {8, u"8", QLatin1String("8")},
    {7, u"7", QLatin1String("7")},
    {6, u"6", QLatin1String("6")},
    {3, u"", QLatin1String()},
    {4, u"", QLatin1String()},
}};

inline constexpr std::array<LineChoice<int>, 2> kStopBits{{
    {1, u"1", QLatin1String("1")},
    {2, u"2", QLatin1String("2")},
}};
