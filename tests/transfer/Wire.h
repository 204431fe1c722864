#pragma once
// Two transfer machines joined back to back on a virtual clock: what one
// sends the other receives at once; when neither has anything to say the
// clock jumps to the next deadline. A filter sees every piece on its way
// and may change it (noise, a lost byte).
#include "transfer/Machine.h"

#include <QByteArray>

#include <algorithm>
#include <functional>

class Wire {
public:
    // fromSender: the piece comes from the sender's side.
    using Filter = std::function<QByteArray(const QByteArray &piece, bool fromSender)>;

    Wire(transfer::Machine *sender, transfer::Machine *receiver, Filter filter = {})
        : m_sender(sender), m_receiver(receiver), m_filter(std::move(filter)) {}

    // Runs until both have ended and said all they had to, or the virtual
    // clock passes limitMs. True when both ended.
    bool Run(qint64 limitMs = 3600 * 1000)
    {
        m_receiver->Start(now);
        m_sender->Start(now);
        while (now <= limitMs) {
            const bool moved = Move(m_sender, m_receiver, true) | Move(m_receiver, m_sender, false);
            if (moved)
                continue;
            if (!m_sender->IsRunning() && !m_receiver->IsRunning())
                return true;
            qint64 next = -1;
            for (const transfer::Machine *m : {m_sender, m_receiver}) {
                const qint64 d = m->NextDeadlineMs();
                if (d >= 0)
                    next = next < 0 ? d : std::min(next, d);
            }
            if (next < 0)
                return false; // both wait for each other for ever
            now = std::max(now, next);
            m_sender->Tick(now);
            m_receiver->Tick(now);
        }
        return false;
    }

    qint64 now = 0;
    QByteArray fromSender; // everything the sender sent, as it was sent
    QByteArray fromReceiver;

private:
    bool Move(transfer::Machine *from, transfer::Machine *to, bool fromSenderSide)
    {
        const QByteArray piece = from->TakeOutput();
        if (piece.isEmpty())
            return false;
        (fromSenderSide ? fromSender : fromReceiver).append(piece);
        const QByteArray passed = m_filter ? m_filter(piece, fromSenderSide) : piece;
        to->Receive(passed, now);
        return true;
    }

    transfer::Machine *m_sender;
    transfer::Machine *m_receiver;
    Filter m_filter;
};
