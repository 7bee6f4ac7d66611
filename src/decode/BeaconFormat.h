// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>

namespace torven {

inline constexpr int kBeaconFrameLength = 59;
inline constexpr int kParameterCount = 22;
// Frame positions 1..58: everything of a beacon but the command byte.
inline constexpr int kBeaconPayloadLength = kBeaconFrameLength - 1;

enum class FieldReading : std::uint8_t
{
    U8,
    U16LE,
    U32LE
};

enum class FieldConversion : std::uint8_t
{
    AsRead,
    Excess128, // temperatures: byte - 128
    Tenths,    // voltages: byte / 10
};

struct ParameterInfo
{
    const char *caption;
    const char *unit; // "" when the parameter has none
    std::uint8_t position;
    FieldReading reading;
    FieldConversion conversion;
};

// Index order fixes the order of the parameters everywhere: grid, CSV columns, report lines.
inline constexpr std::array<ParameterInfo, kParameterCount> kParameterTable{{
    {"OBC Mode", "", 22, FieldReading::U8, FieldConversion::AsRead},
    {"OBC Reset Count", "", 23, FieldReading::U32LE, FieldConversion::AsRead},
    {"OBC Uptime", "s", 27, FieldReading::U32LE, FieldConversion::AsRead},
    {"Gyro Norm", "", 31, FieldReading::U8, FieldConversion::AsRead},
    {"EPS Reset Count", "", 32, FieldReading::U32LE, FieldConversion::AsRead},
    {"Last Boot Cause", "", 36, FieldReading::U8, FieldConversion::AsRead},
    {"EPC Battery Mode", "", 37, FieldReading::U8, FieldConversion::AsRead},
    {"UNIX Timestamp", "s", 38, FieldReading::U32LE, FieldConversion::AsRead},
    {"OBC Temperature", "C", 42, FieldReading::U8, FieldConversion::Excess128},
    {"OBC Board Temp", "C", 43, FieldReading::U8, FieldConversion::Excess128},
    {"Battery Temperature", "C", 44, FieldReading::U8, FieldConversion::Excess128},
    {"EPS Board Temp", "C", 45, FieldReading::U8, FieldConversion::Excess128},
    {"ANTS Temperature", "C", 46, FieldReading::U8, FieldConversion::Excess128},
    {"TRXVU Temperature", "C", 47, FieldReading::U8, FieldConversion::Excess128},
    {"ADCS Temperature", "C", 48, FieldReading::U8, FieldConversion::Excess128},
    {"OBC 3V3 Voltage", "V", 49, FieldReading::U8, FieldConversion::Tenths},
    {"Camera Voltage", "V", 50, FieldReading::U8, FieldConversion::Tenths},
    {"TRXVU Voltage", "V", 51, FieldReading::U8, FieldConversion::Tenths},
    {"EPS Battery Volt", "V", 52, FieldReading::U8, FieldConversion::Tenths},
    {"Camera Current", "mA", 53, FieldReading::U16LE, FieldConversion::AsRead},
    {"EPS Total PV Curr", "mA", 55, FieldReading::U16LE, FieldConversion::AsRead},
    {"EPS Total Sys Curr", "mA", 57, FieldReading::U16LE, FieldConversion::AsRead},
}};

// The key of each parameter in table order, as --json, the limits file and the violations name
// it: its caption in snake_case with the unit appended where there is one.
inline constexpr std::array<const char *, kParameterCount> kParameterKeys{
    "obc_mode",
    "obc_reset_count",
    "obc_uptime_s",
    "gyro_norm",
    "eps_reset_count",
    "last_boot_cause",
    "epc_battery_mode",
    "unix_timestamp_s",
    "obc_temperature_c",
    "obc_board_temp_c",
    "battery_temperature_c",
    "eps_board_temp_c",
    "ants_temperature_c",
    "trxvu_temperature_c",
    "adcs_temperature_c",
    "obc_3v3_voltage_v",
    "camera_voltage_v",
    "trxvu_voltage_v",
    "eps_battery_volt_v",
    "camera_current_ma",
    "eps_total_pv_curr_ma",
    "eps_total_sys_curr_ma",
};

inline constexpr int kModeParameter = 0;
inline constexpr int kUnixTimeParameter = 7;

// Name of an OBC mode value, or nullptr for a value without one.
constexpr const char *modeName(double value)
{
    if (value == 0)
        return "INIT";
    if (value == 1)
        return "NORM";
    if (value == 2)
        return "SAFE";
    return nullptr;
}

} // namespace torven
