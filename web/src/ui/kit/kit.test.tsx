import { createRef } from 'react';
import { fireEvent, screen } from '@testing-library/react';
import { renderWithKit } from '../../testing/kit';
import { CoachChatInput } from './CoachChatInput';
import { StatusPill } from './StatusPill';
import { WorkspaceSwitcher, workspaceInitials } from './WorkspaceSwitcher';

const workspaces = [
  { id: 'w1', name: 'Acme Sales' },
  { id: 'w2', name: 'Globex' },
  { id: 'w3', name: 'old ACME team' },
];
const labels = { label: 'Workspace', searchPlaceholder: 'Search workspaces…' };

describe('WorkspaceSwitcher', () => {
  it.each([
    ['  north star', 'N'],
    ['   ', ''],
    ['émile', 'É'],
    ['', ''],
  ])('initials of %j are %j', (name, initials) => {
    expect(workspaceInitials(name)).toBe(initials);
  });

  it('renders nothing without workspaces', () => {
    const { container } = renderWithKit(<WorkspaceSwitcher workspaces={[]} onWorkspaceChange={() => {}} labels={labels} />);
    expect(container.querySelector('button')).toBeNull();
  });

  it('shows the first workspace for an unknown id; picking the current one only closes', async () => {
    const onChange = vi.fn();
    renderWithKit(
      <WorkspaceSwitcher workspaces={workspaces} currentWorkspaceId="nope" onWorkspaceChange={onChange} labels={labels} />,
    );
    const trigger = screen.getByRole('button', { name: /Acme Sales/ });
    fireEvent.click(trigger);
    fireEvent.click(await screen.findByRole('button', { name: /Acme Sales/, current: true }));
    expect(onChange).not.toHaveBeenCalled();
    expect(trigger).toHaveAttribute('aria-expanded', 'false');
    fireEvent.click(trigger);
    fireEvent.click(await screen.findByRole('button', { name: /Globex/ }));
    expect(onChange).toHaveBeenCalledWith('w2');
  });

  it('filters by name in any letter case and keeps the search across openings', async () => {
    renderWithKit(<WorkspaceSwitcher workspaces={workspaces} currentWorkspaceId="w2" onWorkspaceChange={() => {}} labels={labels} />);
    const trigger = screen.getByRole('button', { name: /Globex/ });
    fireEvent.click(trigger);
    fireEvent.change(await screen.findByPlaceholderText('Search workspaces…'), { target: { value: 'acme' } });
    const listed = () =>
      screen.getAllByRole('button').filter((b) => b !== trigger).map((b) => b.textContent);
    expect(listed()).toEqual(['AAcme Sales', 'Oold ACME team']);
    fireEvent.click(trigger);
    fireEvent.click(trigger);
    expect(await screen.findByPlaceholderText('Search workspaces…')).toHaveValue('acme');
  });

  it('in compact form carries the name as its label', () => {
    renderWithKit(<WorkspaceSwitcher workspaces={workspaces} currentWorkspaceId="w3" onWorkspaceChange={() => {}} compact labels={labels} />);
    expect(screen.getByRole('button', { name: 'old ACME team' })).toBeInTheDocument();
    expect(screen.queryByText('Workspace')).toBeNull();
  });
});

describe('CoachChatInput', () => {
  const t = (key: string) => (key === 'sendMessage' ? 'Send message' : key);

  it('sends the trimmed text on Enter and clears it; blanks send nothing and stay', () => {
    const onSend = vi.fn();
    renderWithKit(<CoachChatInput t={t} onSend={onSend} placeholder="Ask Zuvo" />);
    const box = screen.getByPlaceholderText('Ask Zuvo');
    fireEvent.change(box, { target: { value: '   ' } });
    expect(fireEvent.keyDown(box, { key: 'Enter' })).toBe(false);
    expect(onSend).not.toHaveBeenCalled();
    expect(box).toHaveValue('   ');
    fireEvent.change(box, { target: { value: '  what next?  ' } });
    expect(fireEvent.keyDown(box, { key: 'Enter', shiftKey: true })).toBe(true);
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(onSend).toHaveBeenCalledWith('what next?');
    expect(box).toHaveValue('');
  });

  it('does not send while disabled and shows the persona avatar without left actions', () => {
    const onSend = vi.fn();
    renderWithKit(<CoachChatInput t={t} onSend={onSend} disabled placeholder="Ask" />);
    const box = screen.getByPlaceholderText('Ask');
    fireEvent.change(box, { target: { value: 'hi' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Send message' }));
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.getByRole('img', { name: 'Zuvo' })).toHaveAttribute('src', '/assets/zuvo.png');
  });
});

describe('StatusPill', () => {
  it('forwards its ref and takes theme defaults', () => {
    const ref = createRef<HTMLDivElement>();
    renderWithKit(<StatusPill ref={ref} label="Live" color="red" pulse />);
    expect(ref.current).toHaveTextContent('Live');
    expect(ref.current).toHaveAttribute('data-variant', 'light');
    expect(screen.getByTestId('status-dot')).toHaveAttribute('data-pulse');
  });
});
