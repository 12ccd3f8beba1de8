// Reads typed values off the fuzzer's bytes; past the end every read gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    T take() {
        T value{};
        const size_t n = remaining() < sizeof(T) ? remaining() : sizeof(T);
        std::memcpy(&value, data_ + pos_, n);
        pos_ += n;
        return value;
    }
    uint8_t byte() { return take<uint8_t>(); }
    bool flag() { return (byte() & 1) != 0; }
    // A value in [0, n) (n > 0).
    uint32_t below(uint32_t n) { return take<uint16_t>() % n; }
    // A double that is often one of the awkward values.
    double awkwardDouble() {
        static const double table[] = {0.0, -0.0, 1.0, 0.5, -1.0, 1e300, -1e300, 5e-324,
                                       __builtin_nan(""), __builtin_inf(), -__builtin_inf(), 1.0000000000000002};
        const uint8_t pick = byte();
        if (pick < 96) return table[pick % (sizeof table / sizeof table[0])];
        return take<double>();
    }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* rest() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
