#pragma once
// A column of the browse grid: a heading and a block that gives the cell text of the row the data source
// stands on.

#include "runtime/value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zarviko {

class TBColumn : public Object {
public:
    TBColumn(std::string heading, Value block) : m_heading(std::move(heading)), m_block(std::move(block)) {}
    std::string_view class_name() const override { return "TBCOLUMN"; }

    const std::string& heading() const { return m_heading; }
    void heading(std::string text) { m_heading = std::move(text); }
    const std::string& footing() const { return m_footing; }
    void footing(std::string text) { m_footing = std::move(text); }
    // Evaluated with no argument for each cell of the column.
    const Value& block() const { return m_block; }
    void block(Value b) { m_block = std::move(b); }
    // Drawn between this column and the one to its left; without one the grid's own separator is used.
    const std::optional<std::string>& colSep() const { return m_col_sep; }
    void colSep(std::string text) {
        m_col_sep = std::move(text);
        ++s_separator_changes;
    }
    // Grows whenever any column's separator is set: a grid that keeps its separators laid out knows by it
    // when to lay them out again.
    static std::uint64_t separator_changes() { return s_separator_changes; }
    // The column's width; 0 lets the grid take it from the first value (or the heading, when wider).
    int width() const { return m_width; }
    void width(int w) { m_width = w < 0 ? 0 : w; }

private:
    std::string m_heading;
    std::string m_footing;
    Value m_block;
    std::optional<std::string> m_col_sep;
    int m_width = 0;
    static inline std::uint64_t s_separator_changes = 0;
};

// A column with that heading whose cells are given by block.
std::shared_ptr<TBColumn> TBCOLUMNNE(std::string heading, Value block);

} // namespace zarviko
