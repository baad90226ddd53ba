# SPDX-License-Identifier: MIT
# The frequency response of a filter from any pair of coefficient files of
# xfercoef: the magnitude in dB and the phase in degrees, from 0 to half the
# sampling rate.  Needs gnuplot alone (5.2 or later, no other tools), on
# Linux as on Windows:
#     gnuplot -c plot_response.gp REAL IMAG TITLE RATE OUTPUT.png
# REAL and IMAG are xfercoef's two files of N lines, TITLE the picture's
# title, RATE the sampling rate in Hz.
if (ARGC < 5) {
    print "usage: gnuplot -c plot_response.gp REAL IMAG TITLE RATE OUTPUT.png"
    exit status 2
}
rate = real(ARG4)

# The two files into arrays: entry k of the transform is line k + 1.  A CR
# before the LF is white space to gnuplot.
stats ARG1 using 1 nooutput
N = STATS_records
stats ARG2 using 1 nooutput
if (STATS_records != N) {
    print sprintf("plot_response.gp: %s has %d lines, %s has %d", ARG1, N, ARG2, STATS_records)
    exit status 1
}
array re[N]
array im[N]
set table $discard
plot ARG1 using (re[int($0) + 1] = $1) with table
plot ARG2 using (im[int($0) + 1] = $1) with table
unset table

# Entries 0 to N/2 cover 0 to half the sampling rate.
half = int(N / 2)
frequency(k) = k * rate / N
magnitude(k) = 20 * log10(sqrt(re[k + 1]**2 + im[k + 1]**2) + 1e-300)
phase(k) = atan2(im[k + 1], re[k + 1]) * 180 / pi

set terminal pngcairo size 900,720 font ",11"
set output ARG5
set multiplot layout 2,1 title ARG3
set grid
unset key
set xrange [0:rate / 2]
set ylabel "magnitude (dB)"
plot sample [k=0:half:1] '+' using (frequency(k)):(magnitude(k)) with lines linewidth 2
set xlabel sprintf("frequency (Hz), sampling rate %g Hz, %d-point FFT", rate, N)
set ylabel "phase (degrees)"
set yrange [-180:180]
set ytics 90
plot sample [k=0:half:1] '+' using (frequency(k)):(phase(k)) with lines linewidth 1
unset multiplot
