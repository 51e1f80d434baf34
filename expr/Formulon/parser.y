/* The formula grammar. The parser computes values while it reduces; see
   CEvaluation. Its tables stay private to the library. */
%code top {
// Generated from parser.y; edit that file instead.
}
%code requires {
#include "formulon.h"
namespace formulon { class CEvaluation; }
}
%code {
#include "evaluation.h"

// After a syntax error or a fault the values on the stack mean nothing, so
// the operations are skipped and only the recovery runs on.
#define EVAL(operation) do { if (!ev.Skipping() && !(operation)) YYABORT; } while (0)

static int formulon_yylex(_expr* value, formulon::CEvaluation& ev) { return ev.NextToken(*value); }
static void formulon_yyerror(formulon::CEvaluation& ev, const char*);
}

%define api.pure full
%define api.prefix {formulon_yy}
%define api.value.type {_expr}
%define parse.error custom
%param {formulon::CEvaluation& ev}

%token IDENTIFIER CONSTANT STRING
%token LEFT_OP RIGHT_OP LE_OP GE_OP EQ_OP NE_OP AND_OP OR_OP

%left OR_OP
%left AND_OP
%left '|'
%left '^'
%left '&'
%left EQ_OP NE_OP
%left '<' '>' LE_OP GE_OP
%left LEFT_OP RIGHT_OP
%left '+' '-'
%left '*' '/' '%'
%precedence UNARY
%precedence '('

%start formula

%%

/* The whole formula's value becomes the result here. This reduction is a
   default one, so it happens before a surplus token that cannot follow a
   complete expression is even looked at. */
formula
  : expression                          { EVAL(ev.TopLevel($1)); }
  ;

expression
  : %empty                              { $$ = formulon::CEvaluation::Empty(); }
  | operand
  | error                               { ev.IllegalExpression(); }
  ;

/* One nonterminal for every operand, with the unary operators and calls
   ordered by precedence above the binary ones: a constant then takes one
   reduction instead of a chain of four (primary, postfix, unary, binary),
   which was most of the time a formula spent in the parser. */
operand
  : operand '+' operand                 { EVAL(ev.Binary('+', $1, $3, $$)); }
  | operand '-' operand                 { EVAL(ev.Binary('-', $1, $3, $$)); }
  | operand '*' operand                 { EVAL(ev.Binary('*', $1, $3, $$)); }
  | operand '/' operand                 { EVAL(ev.Binary('/', $1, $3, $$)); }
  | operand '%' operand                 { EVAL(ev.Binary('%', $1, $3, $$)); }
  | operand LEFT_OP operand             { EVAL(ev.Binary(LEFT_OP, $1, $3, $$)); }
  | operand RIGHT_OP operand            { EVAL(ev.Binary(RIGHT_OP, $1, $3, $$)); }
  | operand '<' operand                 { EVAL(ev.Binary('<', $1, $3, $$)); }
  | operand '>' operand                 { EVAL(ev.Binary('>', $1, $3, $$)); }
  | operand LE_OP operand               { EVAL(ev.Binary(LE_OP, $1, $3, $$)); }
  | operand GE_OP operand               { EVAL(ev.Binary(GE_OP, $1, $3, $$)); }
  | operand EQ_OP operand               { EVAL(ev.Binary(EQ_OP, $1, $3, $$)); }
  | operand NE_OP operand               { EVAL(ev.Binary(NE_OP, $1, $3, $$)); }
  | operand '&' operand                 { EVAL(ev.Binary('&', $1, $3, $$)); }
  | operand '^' operand                 { EVAL(ev.Binary('^', $1, $3, $$)); }
  | operand '|' operand                 { EVAL(ev.Binary('|', $1, $3, $$)); }
  | operand AND_OP operand              { EVAL(ev.Binary(AND_OP, $1, $3, $$)); }
  | operand OR_OP operand               { EVAL(ev.Binary(OR_OP, $1, $3, $$)); }
  | unary_operator operand %prec UNARY  { EVAL(ev.Unary($1.type, $2, $$)); }
  | operand postfix_operator            { EVAL(ev.Call($1, $2, $$)); }
  | IDENTIFIER
  | CONSTANT
  | STRING
  | '(' expression ')'                  { EVAL(ev.Parenthesized($2, $$)); }
  ;

unary_operator
  : '+'                                 { $$ = formulon::CEvaluation::Operator('+'); }
  | '-'                                 { $$ = formulon::CEvaluation::Operator('-'); }
  | '~'                                 { $$ = formulon::CEvaluation::Operator('~'); }
  | '!'                                 { $$ = formulon::CEvaluation::Operator('!'); }
  ;

postfix_operator
  : '(' argument_expression_list ')'    { $$ = $2; }
  | '(' ')'                             { $$ = formulon::CEvaluation::NoArguments(); }
  ;

argument_expression_list
  : operand                             { EVAL(ev.FirstArgument($1, $$)); }
  | argument_expression_list ',' operand { EVAL(ev.NextArgument($1, $3, $$)); }
  ;

%%

static int yyreport_syntax_error(const yypcontext_t*, formulon::CEvaluation& ev) {
  ev.SyntaxError();
  return 0;
}

// Bison reports nothing but a full stack here.
static void formulon_yyerror(formulon::CEvaluation& ev, const char*) { ev.StackOverflow(); }
