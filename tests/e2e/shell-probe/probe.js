// The main page of the shell probe: reads what the shell lets it read, then shows the dialog
// service's dialogs on menu accelerators, noting every answer in the recent-files list.
import { invoke } from '/transport.js';
import { answerMenu } from '/menu.js';
import { dialog, note, outcome, recordReads } from '/reads.js';

let work = null;

const actions = {
    open: () =>
        dialog('open', 'dialog:open', {
            options: {
                title: 'Pick a matrix',
                filters: [{ name: 'Matrices', extensions: ['ach'] }],
                defaultPath: work,
            },
        }),
    'save-as': () =>
        dialog('save', 'dialog:save', {
            options: { title: 'Keep the matrix', defaultPath: `${work}/draft` },
        }),
    new: () =>
        dialog('message', 'dialog:message', {
            message: 'Carry on?',
            title: 'Probe question',
            kind: 'warning',
            buttons: 'YesNo',
        }),
    print: () =>
        dialog('message', 'dialog:message', {
            message: 'Which one?',
            buttons: { YesNoCancelCustom: ['Keep', 'Drop', 'Later'] },
        }),
    save: () => dialog('several', 'dialog:open', { options: { multiple: true } }),
    // Read once the window manager has framed the window and the test has focused it.
    'enter-evidence': () => recordReads('main'),
};

await answerMenu(actions);
// The window stays unshown while its page boots, until the page asks for the pending file.
const unseen = await outcome('window:is_visible', {});
const pending = await invoke('take_pending_open', {});
const seen = await outcome('window:is_visible', {});
await note(`visible before ready ${JSON.stringify(unseen)}, after ${JSON.stringify(seen)}`);
work = await invoke('path:dirname', { path: pending });
await note('probe ready');
