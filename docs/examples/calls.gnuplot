# calls.gnuplot: a chart of the BBS's calls per day and new callers per day,
# drawn as a PNG from the CSV that talvekvw writes.
#
#   talvekvw -C /srv/bbs/SF --csv > calls.csv
#   gnuplot -c calls.gnuplot calls.csv calls.png
#
# Both arguments may be left out (calls.csv and calls.png), or given as the
# variables input and output instead:
#   gnuplot -e "input='calls.csv'; output='calls.png'" calls.gnuplot
# The days are placed by the iso_date column, so a day whose date is not in
# the BBS's MM-DD-YY form (iso_date empty) is left out of the chart. gnuplot
# is in Debian's gnuplot-nox package.

csv = ARGC >= 1 ? ARG1 : exists("input") ? input : "calls.csv"
png = ARGC >= 2 ? ARG2 : exists("output") ? output : "calls.png"

set terminal pngcairo size 960,480 font "sans,10"
set output png
set datafile separator comma

# Each axis from 0 (or the lowest value, when one is negative) to a little
# above the highest value.
stats csv skip 1 using 4 name "CALLS" nooutput
stats csv skip 1 using 9 name "NEW" nooutput
set yrange [(CALLS_min < 0 ? CALLS_min : 0):CALLS_max * 1.1 + 1]
set y2range [(NEW_min < 0 ? NEW_min : 0):NEW_max * 1.1 + 1]

set title "Calls and new callers per day"
set xdata time
set timefmt "%Y-%m-%d"
set format x "%m-%d-%y"
set xtics rotate by -30
set ylabel "calls"
set y2label "new callers"
set ytics nomirror
set y2tics
set autoscale xfix
set offsets graph 0.01, graph 0.01, 0, 0
set grid ytics
set key below center horizontal
set style fill solid 0.35 noborder
set boxwidth 0.7 relative

# Columns: 1 record, 2 date, 3 iso_date, 4 calls, 9 new_callers; line 1 is the header.
plot csv skip 1 using 3:9 axes x1y2 with boxes linecolor rgb "#2a9d8f" title "new callers", \
     csv skip 1 using 3:4 with linespoints pointtype 7 pointsize 0.6 linewidth 2 linecolor rgb "#6a2c91" title "calls"
