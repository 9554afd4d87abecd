// Selection bar and confirmation dialog of deleting meetings from the history.
import { Button, Group, Modal, Paper, Text } from '@mantine/core';
import { Trash2, X } from 'lucide-react';
import { useScopedTranslation } from '../i18n';

export function DeleteSelectionBar({ count, onClear, onDelete }: { count: number; onClear: () => void; onDelete: () => void }) {
  const t = useScopedTranslation('history');
  return (
    <Paper withBorder radius="md" px="md" py="xs" data-testid="delete-selection-bar">
      <Group justify="space-between">
        <Text size="sm" fw={500}>
          {t('delete.selected', { count })}
        </Text>
        <Group gap="xs">
          <Button size="xs" variant="subtle" color="gray" leftSection={<X size={14} />} onClick={onClear}>
            {t('delete.clear')}
          </Button>
          <Button size="xs" color="red" leftSection={<Trash2 size={14} />} onClick={onDelete}>
            {t('delete.action')}
          </Button>
        </Group>
      </Group>
    </Paper>
  );
}

export function DeleteMeetingsModal(props: { opened: boolean; count: number; pending: boolean; onCancel: () => void; onConfirm: () => void }) {
  const { opened, count, pending, onCancel, onConfirm } = props;
  const t = useScopedTranslation('history');
  return (
    <Modal opened={opened} onClose={() => !pending && onCancel()} centered size="sm" title={t('delete.modalTitle')}>
      <Text size="sm">{t('delete.modalBody', { count })}</Text>
      <Text size="sm" c="red" mt="xs">
        {t('delete.modalWarning')}
      </Text>
      <Group justify="flex-end" mt="lg">
        <Button variant="default" onClick={onCancel} disabled={pending}>
          {t('delete.cancel')}
        </Button>
        <Button color="red" onClick={onConfirm} loading={pending}>
          {t('delete.confirm')}
        </Button>
      </Group>
    </Modal>
  );
}
