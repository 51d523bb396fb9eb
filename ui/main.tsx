import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { announceReady } from './core/ready';
import { Root } from './screens/Root';
import './styles.css';

document.documentElement.dataset.mode = 'creator';
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
void announceReady();
