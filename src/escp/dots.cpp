// SPDX-License-Identifier: GPL-3.0-or-later
// The dots of a sheet: a bitmap kept by rows.
#include "escp.h"

#include <algorithm>
#include <bit>

namespace tolu::escp {

// Keeps a sheet's dots as bits in 64-bit words, in a map of rows ordered by y, with a running
// count. insert() reaches rows through by_y_, a cache of pointers into that map, so whatever
// copies or removes rows must keep the cache in step. The iterator walks the set bits, lowest
// first.
Dots::Dots(std::initializer_list<Dot> dots) {
    for (Dot d : dots) insert(d);
}

Dots::Dots(const std::vector<Dot>& dots) {
    for (Dot d : dots) insert(d);
}

Dots& Dots::operator=(const Dots& other) {
    if (this != &other) {
        rows_ = other.rows_;
        count_ = other.count_;
        // The other object's pointers lead into its own map, so they are not copied; insert()
        // looks rows up afresh.
        by_y_.clear();
    }
    return *this;
}

Dots& Dots::operator=(Dots&& other) noexcept {
    if (this != &other) {
        rows_ = std::move(other.rows_);
        count_ = other.count_;
        // Moving the map hands over its nodes, so these pointers stay valid.
        by_y_ = std::move(other.by_y_);
        other.clear();
    }
    return *this;
}

void Dots::clear() {
    rows_.clear();
    count_ = 0;
    by_y_.clear();
}

bool Dots::insert(Dot d) {
    auto y = static_cast<std::size_t>(d.y);
    if (y >= by_y_.size()) by_y_.resize(y + 1, nullptr);
    Row*& row = by_y_[y];
    // Map nodes stay put as others are added, so the pointer can be kept.
    if (!row) row = &rows_[d.y];
    auto word = static_cast<std::size_t>(d.x) / 64;
    if (word >= row->size()) row->resize(word + 1, 0);
    // For x = 130 this is bit 2 of word 2.
    std::uint64_t bit = std::uint64_t{1} << (static_cast<unsigned>(d.x) % 64);
    std::uint64_t& w = (*row)[word];
    if (w & bit) return false;
    w |= bit;
    ++count_;
    return true;
}

Dots Dots::take_rows_from(int y) {
    Dots out;
    for (auto row = rows_.lower_bound(y); row != rows_.end();) {
        std::size_t bits = 0;
        for (std::uint64_t w : row->second) bits += static_cast<std::size_t>(std::popcount(w));
        count_ -= bits;
        out.count_ += bits;
        // row++ steps on before extract() takes the node out.
        out.rows_.insert(rows_.extract(row++));
    }
    // Drops the pointers to rows that now belong to out.
    by_y_.resize(std::min(by_y_.size(), static_cast<std::size_t>(std::max(y, 0))));
    return out;
}

bool Dots::contains(Dot d) const {
    auto row = rows_.find(d.y);
    if (row == rows_.end() || d.x < 0) return false;
    auto word = static_cast<std::size_t>(d.x) / 64;
    return word < row->second.size() &&
           ((row->second[word] >> (static_cast<unsigned>(d.x) % 64)) & 1) != 0;
}

bool operator==(const Dots& a, const Dots& b) {
    if (a.count_ != b.count_) return false;
    auto i = a.begin(), j = b.begin();
    // Equal counts let j go without an end test.
    for (; i != a.end(); ++i, ++j)
        if (*i != *j) return false;
    return true;
}

Dots::const_iterator::const_iterator(RowIt row, RowIt end) : row_(row), end_(end) {
    if (row_ != end_) {
        bits_ = row_->second.empty() ? 0 : row_->second[0];
        settle();
    }
}

void Dots::const_iterator::settle() {
    while (bits_ == 0) {
        if (++word_ < row_->second.size()) {
            bits_ = row_->second[word_];
            continue;
        }
        // Must be 0 at the end, or the iterator would not equal end().
        word_ = 0;
        if (++row_ == end_) return;
        bits_ = row_->second.empty() ? 0 : row_->second[0];
    }
}

Dot Dots::const_iterator::operator*() const {
    return {static_cast<int>(word_ * 64 + static_cast<std::size_t>(std::countr_zero(bits_))),
            row_->first};
}

Dots::const_iterator& Dots::const_iterator::operator++() {
    // Clears the lowest set bit, the dot just visited.
    bits_ &= bits_ - 1;
    settle();
    return *this;
}

} // namespace tolu::escp
