#pragma once

// A visitor made of lambdas, one per alternative of a variant:
// std::visit(Overloaded{[](const A &) {…}, [](const B &) {…}}, value).
template <typename... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

// Clang before 17 does not deduce an aggregate's template arguments by itself.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
