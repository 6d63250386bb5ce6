// The computer partner's player. For now it plays a random legal play at every level; the
// evaluation and search replace this.
#include "bot/player.h"

#include <QRandomGenerator>

namespace tabla::bot {

QString levelName(Level level)
{
    switch (level) {
    case Level::Beginner:
        return QStringLiteral("Начинаещ");
    case Level::Advanced:
        return QStringLiteral("Напреднал");
    case Level::Master:
        return QStringLiteral("Майстор");
    }
    return {};
}

bool levelFromNumber(int number, Level &level)
{
    if (number < 1 || number > 3)
        return false;
    level = Level(number);
    return true;
}

struct Player::Impl
{
    QRandomGenerator rng;
    model::PlayGenerator generator;
};

Player::Player(Level level, quint64 seed)
    : m_level(level)
    , m_impl(std::make_unique<Impl>())
{
    m_impl->rng.seed(quint32(seed ^ (seed >> 32)));
}

Player::~Player() = default;

model::Play Player::choose(const Task &task)
{
    const std::vector<model::Play> &plays = task.die1 == task.die2
        ? m_impl->generator.doublePlays(task.position, task.die1, task.moves)
        : m_impl->generator.plays(task.position, task.die1, task.die2);
    return plays[size_t(m_impl->rng.bounded(quint32(plays.size())))];
}

} // namespace tabla::bot
