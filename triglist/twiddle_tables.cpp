// SPDX-License-Identifier: MIT
#include "twiddle_tables.h"

#include <vector>

#include "trig.h"

bool fill_position_table(int nq, std::int16_t positions[])
{
    if (nq > MAX_POSITION_COUNT)
        return false;
    // k runs one above the position it stands for; a carry that takes off
    // every weight ends at c == 0 (then k is 1), which the test c != 0 needs
    // to stop.
    int k = 1;
    for (int i = 1; i <= nq; ++i) {
        positions[i - 1] = static_cast<std::int16_t>(k - 1);
        int c = nq / 2;
        while (c < k && c != 0) {
            k -= c;
            c /= 2;
        }
        k += c;
    }
    return true;
}

// The writer's position table: static storage for the whole run, filled
// anew by every call.
static std::int16_t position_table[MAX_POSITION_COUNT];

TwiddleTablesResult write_twiddle_tables(int n, double pi, CoefWriter* cosine_table, CoefWriter* sine_table)
{
    // The angle step divides by n, and a length beyond the count range
    // would overrun the position table: refused in every build.
    if (n == 0 || n < COUNT_MIN || n > COUNT_MAX)
        return TWIDDLE_TABLES_BAD_LENGTH;
    int nq = n / 4;
    fill_position_table(nq, position_table);
    double theta = (pi * 2.0) / n;
    double double_step = theta * 2.0;
    double triple_step = theta * 3.0;
    // Within a row group the triple step comes before the double step.
    const double steps[3] = {theta, triple_step, double_step};
    // The rows of a run of positions, rendered into each table at once.
    constexpr int RUN = 128;
    double angles[3 * RUN];
    double cosines[3 * RUN];
    double sines[3 * RUN];
    for (int first = 0; first < nq; first += RUN) {
        int count = nq - first < RUN ? nq - first : RUN;
        for (int j = 0; j < count; ++j) {
            double r = position_table[first + j];
            for (int k = 0; k < 3; ++k)
                angles[3 * j + k] = r * steps[k];
        }
        if (!trig_cos_sin_many(angles, 3 * count, cosines, sines))
            return TWIDDLE_TABLES_TRIG_FAILED;
        coef_write_values(cosine_table, cosines, static_cast<std::size_t>(3 * count), 1);
        coef_write_values(sine_table, sines, static_cast<std::size_t>(3 * count), 1);
    }
    return TWIDDLE_TABLES_WRITTEN;
}

// Rounding d once gives the Q integer nearest y, the exact value that d is
// the double nearest to, but where d is a midpoint of the Q grid.  The
// midpoints, (2k+1) / 2^(q_bits+1) for |k| < 2^q_bits, are doubles.  Were
// y and d on opposite sides of a midpoint m, or y = m, then m, a double no
// farther from y than d, would be the double nearest y, since that is
// unique: so d = m.  Hence when d is no midpoint, y and d lie strictly on
// the same side of every midpoint and round to the same Q integer (the
// saturation at 2^q_bits included); when d is one, y is not (the cosine
// and sine of a nonzero double are not rational), and the side of y
// against d decides, which the slow phase tells.
bool twiddle_q_of(double angle, bool sine, double d, int q_bits, std::int32_t* q)
{
    if (!coef_q_halfway(d, q_bits))
        return coef_q_of(d, q_bits, q);
    // d*2^q_bits = k + 1/2: y rounds to k + 1 above d, to k below it.
    int side = trig_side_of(angle, sine, d);
    return side != 0 && coef_q_of_side(d, q_bits, side, q);
}

TwiddleTablesResult compute_twiddle_tables(int n, double pi, double angles[], double cosines[], double sines[])
{
    if (n == 0 || n < COUNT_MIN || n > COUNT_MAX)
        return TWIDDLE_TABLES_BAD_LENGTH;
    int nq = n / 4;
    fill_position_table(nq, position_table);
    double theta = (pi * 2.0) / n;
    const double steps[3] = {theta, theta * 3.0, theta * 2.0};
    for (int j = 0; j < nq; ++j)
        for (int k = 0; k < 3; ++k)
            angles[3 * j + k] = position_table[j] * steps[k];
    if (nq > 0 && !trig_cos_sin_many(angles, 3 * nq, cosines, sines))
        return TWIDDLE_TABLES_TRIG_FAILED;
    return TWIDDLE_TABLES_WRITTEN;
}

bool twiddle_q_tables(const double angles[], const double cosines[], const double sines[], std::size_t count,
                      int q_bits, std::int32_t cosine_q[], std::int32_t sine_q[])
{
    for (std::size_t i = 0; i < count; ++i)
        if (!twiddle_q_of(angles[i], false, cosines[i], q_bits, &cosine_q[i]) ||
            !twiddle_q_of(angles[i], true, sines[i], q_bits, &sine_q[i]))
            return false;
    return true;
}

TwiddleTablesResult compute_q_tables(int n, double pi, int q_bits, std::int32_t cosine_q[], std::int32_t sine_q[])
{
    std::size_t lines = n > 0 ? 3 * static_cast<std::size_t>(n / 4) : 0;
    std::vector<double> angles(lines), cosines(lines), sines(lines);
    TwiddleTablesResult result = compute_twiddle_tables(n, pi, angles.data(), cosines.data(), sines.data());
    if (result != TWIDDLE_TABLES_WRITTEN)
        return result;
    if (!twiddle_q_tables(angles.data(), cosines.data(), sines.data(), lines, q_bits, cosine_q, sine_q))
        return TWIDDLE_TABLES_TRIG_FAILED;
    return TWIDDLE_TABLES_WRITTEN;
}
