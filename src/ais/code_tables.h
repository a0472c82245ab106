/*
 * Constant data that gives AIS codes their texts, with the lists and fallbacks for codes that are
 * not admitted. The lookup in mod_ais.cpp compares the code of each row in turn, so gaps and row
 * order do not matter, but the first of two equal codes would win. For ship types, and for devices
 * outside message 4, the list is asked first and the table only afterwards. A new ship type
 * therefore needs both a row and a list entry: without the entry its row is never shown, and
 * without the row its text is blank.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace brenlow::modAIS {

// The AIS code tables, one row a code. The texts are what users know from the logs of
// earlier versions, odd spellings and doubled blanks included; do not tidy them.

struct CodeRow {
    // Matched by value, not by position: the second ship type row is code 20.
    int32_t code;
    // A view of a string literal, which lives as long as the program, so lookups can hand it out
    // without copying.
    std::string_view text;
};

// Sixteen rows cover every value of the 4-bit field, so no status is left without a text.
inline constexpr CodeRow kNavStatusRows[] = {
    {0, "UNDER WAY USING ENGINE"},
    {1, "AT ANCHOR"},
    {2, "NOT UNDER COMMAND"},
    {3, "RESTRICTED MANOEUVRABILITY"},
    {4, "CONSTRAINED BY HER DRAUGHT"},
    {5, "MOORED"},
    {6, "AGROUND"},
    {7, "ENGAGED IN FISHING"},
    {8, "UNDER WAY SAILING"},
    {9, "RESERVERD FOR FUTURE USE AMENDMENT OF NAVIGATIONAL STATUS FOR WIG"},
    {10, "RESERVERD FOR FUTURE USE AMENDMENT OF NAVIGATIONAL STATUS FOR WIG"},
    {11, "RESERVERD FOR FUTURE USE"},
    {12, "RESERVERD FOR FUTURE USE"},
    {13, "RESERVERD FOR FUTURE USE"},
    {14, "RESERVERD FOR FUTURE USE"},
    {15, "NOT DEFINED"},
};

inline constexpr CodeRow kAccuracyRows[] = {
    {0, "LOW (> 10m)"},
    {1, "HIGH (<10m)"},
};

// Types of electronic position-fixing device.
inline constexpr CodeRow kEpfdRows[] = {
    {0, "UNDEFINED"},
    {1, "GPS"},
    {2, "GLONASS"},
    {3, "COMB. GPS/GLONASS"},
    {4, "LORAN-C"},
    {5, "CHAYKA"},
    {6, "INTEGRATED NAV.SYSTEM"},
    {7, "SURVEYED"},
    {8, "GALILEO"},
    {9, "UNKNOWN [9]"},
    {10, "UNKNOWN [10]"},
    {11, "UNKNOWN [11]"},
    {12, "UNKNOWN [12]"},
    {13, "UNKNOWN [13]"},
    {14, "UNKNOWN [14]"},
    {15, "internal GNSS"},
};

// Codes without a row have no text and render with the fallback.
inline constexpr CodeRow kShipTypeRows[] = {
    {0, "NOT IN LIST"},
    {20, "WING IN GROUND (WIG)"},
    {21, "WING IN GROUND (WIG) CARRYING DG, HS, OR MP IMO HAZARD OR POLLUTANT CAT. A"},
    {29, "WING IN GROUND (WIG)"},
    {30, "FISHING"},
    {31, "TOWING"},
    {32, "TOWING AND LENGTH > 200m or WIDTH > 25 m"},
    {33, "DREDGING OR UNDERWATER OPERATION"},
    {34, "DIVING OPERATIONS"},
    {35, "MILITARY OPERATIONS"},
    {36, "SAILING"},
    {37, "PLEASURE CRAFT"},
    {38, "RESERVED"},
    {39, "RESERVED"},
    {40, "HIGH SPEED CRAFT (HSC) ALL TYPES"},
    {49, "HIGH SPEED CRAFT"},
    {50, "PILOT VESSEL"},
    {51, "SAR VESSEL"},
    {52, "TUG"},
    {53, "PORT TENDER"},
    {54, "VESSEL WITH ANTI-POLUTION"},
    {55, "LAW ENFORCEMNET VESSEL"},
    {58, "MEDICAL TRANSPORT ACC. GENEVA CONVENTION"},
    {59, "SHIPS ACC. TO RESOLUTION NO 18 (MOB-83)"},
    {60, "PASSENGER SHIP ALL TYPES"},
    {63, "PASSENGER SHIP CODE 63"},
    {69, "PASSENGER SHIP NO ADD. INFORMATION"},
    {70, "CARGO SHIP  ALL TYPES"},
    {71, "CARGO SHIP CARRYING DG, HS, OR MP CAT. A"},
    {72, "CARGO SHIP CARRYING DG, HS, OR MP CAT. B"},
    {73, "CARGO SHIP CARRYING DG, HS, OR MP CAT. C"},
    {74, "CARGO SHIP CARRYING DG, HS, OR MP CAT. D"},
    {75, "CARGO SHIP CODE 75"},
    {79, "CARGO SHIP  NO ADDITIONAL INFORMATION"},
    {80, "TANKER ALL TYPES"},
    {81, "TANKER CARRYING DG, HS, OR MP CAT. A"},
    {82, "TANKER CARRYING DG, HS, OR MP CAT. B"},
    {83, "TANKER CARRYING DG, HS, OR MP CAT. C"},
    {84, "TANKER CARRYING DG, HS, OR MP CAT. D"},
    {89, "TANKER NO ADDITIONAL INFORMATION"},
    {90, "OTHER TYPE OF SHIP"},
    {99, "OTHER TYPE OF SHIP NO ADDITIONAL INFORMATION"},
};

// Admitted codes, each between "#" signs so that 2 never matches inside 20.
inline constexpr std::string_view kShipTypeList =
    "#0#20#21#29#30#31#32#33#34#35#36#37#38#39#40#49#50#51#52#53#54#55#58#59#60#63#69#70#71#72#"
    "73#74#75#79#80#81#82#83#84#89#90#99#";
// Codes 8 to 15 have rows in kEpfdRows but are not admitted here. Code 8 thus reads "8 - GALILEO"
// in message 4, but "8 - UNKNOWN DEVICE, NOT IN LIST" in message 5.
inline constexpr std::string_view kDeviceList = "#0#1#2#3#4#5#6#7#";

// The fallbacks carry their own " - " because render adds that separator only before a table text.
// Code 22 becomes "22 - UNKNOWN SHIPTYPE, NOT IN LIST".
inline constexpr std::string_view kShipTypeFallback = " - UNKNOWN SHIPTYPE, NOT IN LIST";
inline constexpr std::string_view kDeviceLongFallback = " - UNKNOWN DEVICE, NOT IN LIST";
inline constexpr std::string_view kDeviceShortFallback = " - UNKNOWN, NOT IN LIST";

// Aid-to-navigation kind, by the virtual flag.
inline constexpr CodeRow kVirtualRows[] = {
    {0, "REAL AtoN"},
    {1, "VIRTUAL AtoN"},
};

}  // namespace brenlow::modAIS
