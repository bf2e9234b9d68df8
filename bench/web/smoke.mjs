// The measures' smoke mode (OV_BENCH_SMOKE=1, as bench/smoke.sh and CI run them): tiny sizes and a round or
// two, to show that a script still runs to its end and prints its figures. Its figures mean nothing.
export const smoke = process.env.OV_BENCH_SMOKE === '1';

/** `full` in a measuring run, `tiny` in a smoke run. */
export const sized = (full, tiny) => (smoke ? tiny : full);
