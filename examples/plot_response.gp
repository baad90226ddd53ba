# SPDX-License-Identifier: MIT
# Magnitude response of an FIR filter from XFERCOEF's two coefficient files.
# gnuplot -e "re='lowpass63_re.txt'; im='lowpass63_im.txt'; n=1024; out='lowpass63_response.png'" plot_response.gp
set terminal pngcairo size 900,520 font ",11"
set output out
set title sprintf("63-tap windowed-sinc low-pass, cutoff fs/8: |H| from xfercoef's %d-point coefficient files", n)
set xlabel "frequency (fraction of the sampling rate)"
set ylabel "magnitude (dB)"
set xrange [0:0.5]
set yrange [-100:10]
set grid
set key bottom left
set arrow from 0.125, graph 0 to 0.125, graph 1 nohead dashtype 2 linecolor rgb "gray40"
set label "cutoff fs/8" at 0.128, 3 textcolor rgb "gray40"
# Each line of a coefficient file ends in CR LF; paste puts the real and
# imaginary part of entry k on one line, and entries 0 .. n/2 cover 0 to fs/2.
plot sprintf("< paste %s %s | tr -d '\\r' | sed -n 1,%dp", re, im, n / 2 + 1) \
     using ($0 / n):(20 * log10(sqrt($1**2 + $2**2) + 1e-300)) \
     with lines linewidth 2 title "20 log10 sqrt(re^2 + im^2)"
