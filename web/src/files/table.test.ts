import { expect, it } from 'vitest';
import { gridShape, sheetLabel } from './table';

it('takes the longest row for the columns and caps wide ones', () => {
  const shape = gridShape([['a'], ['bb', 'x'.repeat(500), '']]);
  expect(shape.columns).toBe(3);
  expect(shape.widths[1]).toBe(320);
  expect(shape.widths[0]).toBe(shape.widths[2]);
  expect(gridShape([])).toEqual({ columns: 0, widths: [] });
});

it('calls a sheet without a name by its number', () => {
  expect([sheetLabel('Q1', 0), sheetLabel('', 1), sheetLabel('  ', 2)]).toEqual(['Q1', '2', '3']);
});
