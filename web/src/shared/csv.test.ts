import { describe, expect, it } from 'vitest';
import { csvCell, csvText } from './csv';

describe('the CSV writer', () => {
  it.each([
    ['=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['+1', "'+1"], ['-2', "'-2"], ['@sum', "'@sum"], ['\tx', "'\tx"], ['\rx', `"'\rx"`],
    ['a, b', '"a, b"'], ['line\nbreak', '"line\nbreak"'], ['plain', 'plain'], [12, '12'], [null, ''],
  ])('guards the cell %j as %j', (value, expected) => {
    expect(csvCell(value)).toBe(expected);
  });

  it('ends every file with a line feed', () => {
    expect(csvText([['a', 'b'], ['1', '=2']])).toBe("a,b\n1,'=2\n");
  });
});
