# monthly.gnuplot: a chart of the BBS's calls per month, with each month's
# average calls a day and its best day's calls, drawn as a PNG from the
# monthly CSV that talvekvw writes.
#
#   talvekvw -C /srv/bbs/SF --csv --by month > monthly.csv
#   gnuplot -c monthly.gnuplot monthly.csv monthly.png
#
# Both arguments may be left out (monthly.csv and monthly.png), or given as
# the variables input and output instead:
#   gnuplot -e "input='monthly.csv'; output='monthly.png'" monthly.gnuplot
# The months stand side by side in the CSV's order, each named by its period
# column, so a month that comes again after the BBS's clock was set back
# shows as a bar of its own. --by week or --by year draws the same chart per
# week or per year. gnuplot is in Debian's gnuplot-nox package.

csv = ARGC >= 1 ? ARG1 : exists("input") ? input : "monthly.csv"
png = ARGC >= 2 ? ARG2 : exists("output") ? output : "monthly.png"

set terminal pngcairo size 960,480 font "sans,10"
set output png
set datafile separator comma

# Columns: 1 period, 5 calls, 11 avg_calls, 17 max_calls; line 1 is the header.
# Each axis from 0 (or the lowest value, when one is negative) to a little
# above the highest value.
stats csv skip 1 using 5 name "CALLS" nooutput
stats csv skip 1 using 17 name "BEST" nooutput
set yrange [(CALLS_min < 0 ? CALLS_min : 0):CALLS_max * 1.1 + 1]
set y2range [(BEST_min < 0 ? BEST_min : 0):BEST_max * 1.1 + 1]

set title "Calls per month, with the average day and the best day"
set xtics rotate by -45 nomirror
set ylabel "calls in the month"
set y2label "calls in a day"
set ytics nomirror
set y2tics
set offsets 0.5, 0.5, 0, 0
set grid ytics
set key below center horizontal
set style fill solid 0.35 noborder
set boxwidth 0.7 relative

plot csv skip 1 using 0:5:xtic(1) with boxes linecolor rgb "#6a2c91" title "calls in the month", \
     csv skip 1 using 0:11 axes x1y2 with linespoints pointtype 7 pointsize 0.6 linewidth 2 linecolor rgb "#2a9d8f" title "average day", \
     csv skip 1 using 0:17 axes x1y2 with points pointtype 9 pointsize 1.2 linecolor rgb "#e76f51" title "best day"
