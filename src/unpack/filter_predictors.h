#pragma once
// The predictors of the RGB and audio filters. The filters and the writer's
// inverses must predict in exactly the same way, so both use these.
#include <cstdint>
#include <cstdlib>
#include <cstring>

// RGB: of the left, upper and upper-left bytes, the one closest to
// left + upper - upper-left.
inline int rgbPrediction(int left, int up, int upLeft) {
    int p = left + up - upLeft;
    int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
}

// Audio: an adaptive linear predictor over the last three deltas.

struct AudioPredictor {
    uint32_t prevByte = 0;
    int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t errors[7] = {};
    uint32_t count = 0;

    // The predicted next sample.
    uint32_t predict() {
        d3 = d2;
        d2 = prevDelta - d1;
        d1 = prevDelta;
        return ((8 * prevByte + static_cast<uint32_t>(k1 * d1 + k2 * d2 + k3 * d3)) >> 3) & 0xFF;
    }

    // Takes the sample and the stored difference; every 32 samples the weight
    // whose change would have given the smallest error moves by one.
    void learn(uint32_t sample, uint32_t stored) {
        prevDelta = static_cast<int8_t>(static_cast<uint8_t>(sample - prevByte));
        prevByte = sample & 0xFF;

        int32_t d = static_cast<int8_t>(stored) * 8;
        errors[0] += std::abs(d);
        errors[1] += std::abs(d - d1);
        errors[2] += std::abs(d + d1);
        errors[3] += std::abs(d - d2);
        errors[4] += std::abs(d + d2);
        errors[5] += std::abs(d - d3);
        errors[6] += std::abs(d + d3);
        if ((count++ & 31) != 0) return;
        uint32_t best = 0, smallest = errors[0];
        for (uint32_t j = 1; j < 7; j++)
            if (errors[j] < smallest) smallest = errors[j], best = j;
        std::memset(errors, 0, sizeof errors);
        switch (best) {
        case 1: if (k1 >= -16) k1--; break;
        case 2: if (k1 < 16) k1++; break;
        case 3: if (k2 >= -16) k2--; break;
        case 4: if (k2 < 16) k2++; break;
        case 5: if (k3 >= -16) k3--; break;
        case 6: if (k3 < 16) k3++; break;
        default: break;
        }
    }
};
