// The strip at the top of a screen without panes, for the platform.
import type { ReactNode } from 'react';
import { translate } from '../../catalog/catalog';
import { LinuxHeaderBar } from './LinuxHeaderBar';
import { MacDragArea } from './MacDragArea';
import { WinTitleBar } from './WinTitleBar';

export function WindowChrome({ desk, subtitle }: { desk: string; subtitle?: ReactNode }) {
  if (desk === 'win') return <WinTitleBar />;
  if (desk === 'linux') return <LinuxHeaderBar title={translate('app.name')} subtitle={subtitle} />;
  return <MacDragArea />;
}
