/*
 * Builds comma-separated rows in memory from typed cells. The Add and AddRounded overloads turn
 * their value into text and hand it to AppendCell, which escapes it and extends the current row;
 * WriteLine then moves that row to the output list together with a style entry. Doubles, rounded
 * or not, pass through CellFloatText and so share one form. Cells added after the last WriteLine
 * are not in the output list yet.
 */
#include "core/ExcelWrite.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/ZelkUtils_Text.h"

namespace zelk {

// Fifteen digits hide the binary noise of a sum: 0.1 + 0.2 is written as 0.3. The longest such
// text is far below 64 characters, so the result needs no error check.
std::string CellFloatText(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

TExcelWrite::TExcelWrite(const std::string& /*sheetTitle*/) {
    FColumnCounters.fill(1);
}

void TExcelWrite::AppendCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        FCurrentRow += text;
    } else {
        FCurrentRow += '"';
        for (const char c : text) {
            if (c == '"')
                FCurrentRow += '"';
            FCurrentRow += c;
        }
        FCurrentRow += '"';
    }
    FCurrentRow += ',';
}

bool TExcelWrite::Add(std::int32_t value, TCellColor, TCellColor) {
    AppendCell(std::to_string(value));
    return true;
}

bool TExcelWrite::Add(std::int64_t value, TCellColor, TCellColor) {
    AppendCell(std::to_string(value));
    return true;
}

bool TExcelWrite::Add(double value, TCellColor, TCellColor) {
    AppendCell(CellFloatText(value));
    return true;
}

bool TExcelWrite::Add(const std::string& value, TCellColor, TCellColor) {
    AppendCell(value);
    return true;
}

bool TExcelWrite::Add(const char* value, TCellColor, TCellColor) {
    AppendCell(value != nullptr ? std::string(value) : std::string());
    return true;
}

bool TExcelWrite::AddRounded(const std::string& value, std::int32_t decimals) {
    double number = 0.0;
    const char* const first = value.data();
    const char* const last = first + value.size();
    const auto [ptr, ec] = std::from_chars(first, last, number);
    // The whole text must read as one finite number; "12abc", " 1.5" and "nan" are appended
    // unchanged.
    if (value.empty() || ec != std::errc() || ptr != last || !std::isfinite(number)) {
        AppendCell(value);
        return true;
    }
    return AddRounded(number, decimals);
}

bool TExcelWrite::AddRounded(double value, std::int32_t decimals) {
    double rounded = value;
    if (std::isfinite(value) && decimals >= 0) {
        // The decimals the report's text shows (ties as the text rounds them).
        const std::string text = FloatToStrWidth(value, 0, decimals);
        // Reading the rounded text back lets CellFloatText drop its trailing zeros: 2.50 becomes
        // 2.5.
        std::from_chars(text.data(), text.data() + text.size(), rounded);
    } else if (std::isfinite(value)) {
        // Negative decimals round left of the point: 1234 with -2 is scaled to 12.34, rounded to
        // 12 and divided back to 1200.
        const double scale = std::pow(10.0, decimals);
        rounded = std::round(value * scale) / scale;
        // A very negative count makes the scale 0 and the quotient 0 / 0; the value then stays
        // unrounded.
        if (!std::isfinite(rounded))
            rounded = value;
    }
    AppendCell(CellFloatText(rounded));
    return true;
}

void TExcelWrite::WriteLine(TAlign) {
    FOutput.push_back(FCurrentRow);
    // Keeps the styles parallel to the output lines; WriteLineWithStyle fills in this entry
    // afterwards.
    FRowStyles.emplace_back();
    FCurrentRow.clear();
}

void TExcelWrite::WriteLineWithStyle(TCellColor fontColor, TCellColor backColor, TAlign align,
                                     bool) {
    WriteLine(align);
    FRowStyles.back() = {fontColor, backColor};
}

// Drops a row not yet written, but keeps the finished lines and the column counters.
void TExcelWrite::NewTable() {
    FRowNumber = 1;
    FCurrentRow.clear();
}

// A column outside 0..200 raises std::out_of_range; a negative one becomes a huge index and is
// caught too.
void TExcelWrite::IncColumnCounter(std::int32_t column) {
    ++FColumnCounters.at(static_cast<std::size_t>(column));
}

std::int32_t TExcelWrite::GetColumnCounter(std::int32_t column) const {
    return FColumnCounters.at(static_cast<std::size_t>(column));
}

TCellRange TExcelWrite::LastCell(std::int32_t column) const {
    TCellRange range;
    range.LastRow = FRowNumber - 1;
    range.LastColumn = GetColumnCounter(column) - (range.LastRow == 0 ? 2 : 1);
    return range;
}

bool TExcelWrite::SaveFile(const std::string& /*fileName*/) {
    return false;
}

bool TExcelWrite::SaveFileAs(const std::string& /*fileName*/) {
    return false;
}

} // namespace zelk
